// What the control command asks of the scheduler, carried out on the event list with every check
// and message of the form's Save Event and Delete Event. The running tarvex serves it on the
// session bus; without one, tarvex-ctl uses it on the event file under the data-directory lock.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/result.h"
#include "scheduler/engine/event_edits.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// The kinds of refusal a caller may act on, as Error codes beyond any errno; every error
// carries its sentence too.
inline constexpr int kControlRefused = 1001;
inline constexpr int kControlNotFound = 1002;
// Removing needs the password and none or a wrong one came.
inline constexpr int kControlPasswordRequired = 1003;

// An event as the control command shows it.
struct EventSummary {
    std::string title;
    std::string command;
    std::string macro;
    std::string description;
    std::string frequency;
    // Local date and time, ISO 8601 without a zone: "2027-01-03T09:30:00". The start as typed.
    std::string start;
    // Empty when the event will not run again.
    std::string nextRun;
    bool disabled = false;
    bool warning = false;
    bool catchUp = false;
};

struct AddRequest {
    std::string title;
    std::string command;
    // "YYYY-MM-DD HH:MM" on the 24-hour clock.
    std::string start;
    // One of the form's frequency texts, compared without regard to case; empty is Once.
    std::string frequency;
    std::string macro;
    std::string description;
    bool warning = false;
    bool disabled = false;
    bool catchUp = false;
};

// A start as typed: "YYYY-MM-DD HH:MM", a year of four digits and the rest of one or two. Only the
// form is checked here; the ranges are the form's (checkDraftFields) and the 24-hour clock's.
struct TypedStart {
    int year, month, day, hour, minute;
};
std::optional<TypedStart> parseTypedStart(std::string_view text);

// Local ISO 8601 text of a moment, as EventSummary has them.
std::string isoLocalTime(std::time_t moment);

// What the scheduler around the event list does; a missing one is a command that cannot be had
// here (run without a running tarvex, say).
struct ControlHooks {
    // SaveAll; its error carries the text for the user.
    std::function<Status()> save;
    // The event list changed: the form shows it. The title is the event that changed.
    std::function<void(const std::string& title)> changed;
    // Runs the event now, as a due run does (held back while a macro records or plays).
    std::function<void(CEvent& event)> run;
    // The password that guards Delete Event: whether one is set, and whether a text is it.
    std::function<bool()> passwordIsSet;
    std::function<bool(std::string_view typed)> passwordMatches;
    // The catch-up choice of each title, kept in the run history.
    std::function<Result<bool>(const std::string& title)> catchUp;
    std::function<Status(const std::string& title, bool catchUp)> setCatchUp;
    // Every title marked for catch-up, for a whole list at once.
    std::function<Result<std::vector<std::string>>()> catchUpTitles;
    // Why changes cannot be made now (a dialog of the form is open), or nothing.
    std::function<std::optional<std::string>()> busy;
};

class EventControl {
  public:
    static constexpr std::size_t kMostNextRuns = 10000;

    EventControl(CBaseData& data, Clock& clock, ControlHooks hooks);

    Result<EventSummary> add(const AddRequest& request);
    std::vector<EventSummary> list() const;
    Result<EventSummary> show(std::string_view title) const;
    Status remove(std::string_view title, std::string_view password);
    Status setDisabled(std::string_view title, bool disabled);
    Status run(std::string_view title);
    // Up to count due minutes from now on, earliest first.
    Result<std::vector<std::time_t>> next(std::string_view title, std::size_t count) const;

  private:
    Result<std::size_t> find(std::string_view title) const;
    Status saveAndShow(const std::string& title);
    std::optional<Error> refusedWhileBusy() const;
    EventSummary summary(const CEvent& event) const;
    EventSummary summary(const CEvent& event, std::optional<bool> catchUp) const;

    CBaseData& m_data;
    Clock& m_clock;
    ControlHooks m_hooks;
};

} // namespace tarv
