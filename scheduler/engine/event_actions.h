// What running an event does: a special function ends the session; a command line brings a
// running copy of its program forward or starts it; then the event's macro plays.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/types.h"
#include "platform/shell/shell.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_runner.h"
#include "scheduler/history/run_entry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

class CBaseData;
class RunReports;

inline constexpr std::string_view kSpecialRestartWindows = ":Restart Windows";
inline constexpr std::string_view kSpecialRestartComputer = ":Restart Computer";
inline constexpr std::string_view kSpecialExitWindows = ":Exit Windows";

// How a special-function command ends the session; nothing for any other command, including
// one that begins with ':' but names none of the three.
std::optional<SessionEnd> specialFunction(std::string_view command);

// Whether a command names a running program file: its full path, its last path element, or
// that element up to its first period. Exact and case-sensitive; arguments take part.
bool commandMatchesProgram(std::string_view command, std::string_view programFile);
// Whether any program file could match the command: a program file is a full path, so only a
// command that begins with "/" or holds none can be one, its last element, or that up to a period.
bool commandCanNameProgram(std::string_view command);

// The directory a command's program starts in: the text before its last "/", or empty.
std::string startDirectory(std::string_view command);

// One request to play an event's macro: into the program's window brought forward, or, for a
// program just started, into its window once that is shown.
struct EventMacroPlay {
    std::uint16_t client = 0;
    std::uint16_t macro = 0;
    ShellWindow targetWindow = 0;
    // The process the run started; its window is not up yet when the request is made.
    ProcessId startedProcess = 0;
    // For what the player has to say about the request.
    std::string eventTitle;
    std::string macroName;
    // Screen position of the target's client-area origin: the recorded mouse positions are
    // relative to it.
    ScreenPoint offset;
    std::uint16_t speed = 200;
    std::uint16_t repeat = 1;
    bool showStopped = false;
    Hwnd notifyWindow = 0;
    Message notifyMessage = 0;
};

// The macro manager's play operation, bound by the main form. It sends nothing while a
// playback is in progress or when the macro number is 0, and sets the playing flag when the
// library accepts an ordinary macro; playback runs on without blocking the caller.
class EventMacroPlayer {
  public:
    virtual ~EventMacroPlayer();
    virtual void playEventMacro(const EventMacroPlay& request) = 0;
};

class EventActions final : public EventRunner {
  public:
    EventActions(CBaseData& data, Clock& clock, Shell& shell, EventMacroPlayer& player);

    // The main form, which the end of a playback is reported to.
    void setNotifyWindow(Hwnd window) { m_notifyWindow = window; }
    // Tests write the log elsewhere; empty: the data directory's.
    void setLogPath(std::string path) { m_logPath = std::move(path); }
    // Told when a log record cannot be written: at the first failure, and at the first again
    // after a record was written.
    void setLogFailureReporter(std::function<void(const std::string&)> reporter) {
        m_logFailureReporter = std::move(reporter);
    }

    // Where every run is told (nullptr: nowhere); it must outlive the actions.
    void setReports(RunReports* reports) { m_reports = reports; }
    // Started programs write into files of their runs here, and are followed to their end; empty:
    // they are not followed and write where tarvex writes.
    void setOutputDirectory(std::string directory) { m_outputDirectory = std::move(directory); }
    // The next run of the event of this title makes up for minutes no scheduler saw.
    void markCatchUp(const std::string& title) { m_catchUps.insert(title); }

    // The run itself; the clock tick has already held it back while the recorder is busy. Every
    // way of running an event (the due check, the warning window, a run asked for from outside)
    // comes here through ClockTick::RunEvent, and each leaves one entry in the run history.
    void runEvent(CEvent& event) override;
    void beginRuns() override;
    void endRuns() override;
    void minuteChecked(std::time_t now) override;

  private:
    const std::vector<TopLevelWindow>& windows();
    void writeLog(const CEvent& event);
    void playMacro(const CEvent& event, ShellWindow target, ProcessId started);
    void playRaisedMacro(const CEvent& event, ShellWindow target);
    // Ends a start under way when its result has been dealt with.
    struct StartTold {
        EventActions& actions;
        explicit StartTold(EventActions& a) : actions(a) {}
        ~StartTold();
        StartTold(const StartTold&) = delete;
        StartTold& operator=(const StartTold&) = delete;
    };
    struct RaisedPlay {
        CEvent event;
        ShellWindow target = 0;
    };
    HistoryEntry entryFor(const CEvent& event);
    std::int64_t report(HistoryEntry& entry, RunOutcome outcome, std::string error = {});
    void startFollowed(const CEvent& event, HistoryEntry entry);

    CBaseData& m_data;
    Clock& m_clock;
    Shell& m_shell;
    EventMacroPlayer& m_player;
    Hwnd m_notifyWindow = 0;
    RunReports* m_reports = nullptr;
    std::string m_outputDirectory;
    std::set<std::string> m_catchUps;
    std::string m_logPath;
    std::function<void(const std::string&)> m_logFailureReporter;
    bool m_logFailing = false;
    bool m_inRuns = false;
    std::optional<std::vector<TopLevelWindow>> m_windows;
    int m_startsUnderWay = 0;
    std::vector<RaisedPlay> m_raisedUntilStartsTold;
};

} // namespace tarv
