// The rules of the form's Save Event and Delete Event, for the form and for the control command:
// each field's range in the order the form collects them, the title look-up and filling an event.
#pragma once

#include "scheduler/engine/base_data.h"
#include "scheduler/engine/recurrence.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr int kEventTextLimit = 512;
inline constexpr int kDescriptionLimit = 512;
inline constexpr int kMacroNameLimit = 256;

struct IntegerRange {
    int minimum;
    int maximum;
};
inline constexpr IntegerRange kHourRange{1, 12};
inline constexpr IntegerRange kMinuteRange{0, 59};
inline constexpr IntegerRange kMonthRange{1, 12};
inline constexpr IntegerRange kYearRange{1973, 2037};
inline constexpr IntegerRange kDayRange{1, 31};

inline constexpr std::string_view kEnterTitle = "Enter an Event Title.";
inline constexpr std::string_view kAlreadyExists = "This event already exists. Overwrite?";
inline constexpr std::string_view kInSnoozeMode =
    "This event cannot be deleted.\nIt is currently in snooze mode.";
inline constexpr std::string_view kPasswordIncorrect = "Password is incorrect. Access denied.";

// What Save Event takes from the form.
struct EventDraft {
    std::string title;
    std::string command;
    bool warning = false;
    bool disabled = false;
    StartFields start{1995, 1, 1, 12, 0, Meridiem::AM};
    std::string description;
    std::string macro;
    // The frequency list's selected text; none selected is Once.
    std::optional<std::string> frequency;
};

// A field the form would not take: its name ("hour", "year", ...) and the form's prompt.
struct FieldRefusal {
    std::string field;
    std::string message;
};

// The first field outside its rule, in the order the form collects them, with the form's prompt.
std::optional<FieldRefusal> checkDraftFields(const EventDraft& draft);

// The index of the event with that title, compared without regard to case; nothing when none.
std::optional<std::size_t> findEventByTitle(const CBaseData& data, std::string_view title);

// Save Event's filling of an event: title, flags, texts and the pattern built anew.
void fillEvent(CEvent& event, const EventDraft& draft);

} // namespace tarv
