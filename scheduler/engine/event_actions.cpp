#include "scheduler/engine/event_actions.h"

#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_log.h"
#include "scheduler/engine/run_reports.h"

#include <memory>

namespace tarv {

EventMacroPlayer::~EventMacroPlayer() = default;

std::optional<SessionEnd> specialFunction(std::string_view command) {
    if (command == kSpecialRestartComputer)
        return SessionEnd::Reboot;
    if (command == kSpecialRestartWindows)
        return SessionEnd::RestartSession;
    if (command == kSpecialExitWindows)
        return SessionEnd::Logout;
    return std::nullopt;
}

bool commandMatchesProgram(std::string_view command, std::string_view programFile) {
    // An empty command names no program, and a window whose program is unknown matches nothing.
    if (command.empty() || programFile.empty())
        return false;
    if (command == programFile)
        return true;
    std::string_view name = programFile.substr(programFile.rfind('/') + 1);
    if (command == name)
        return true;
    return command == name.substr(0, name.find('.'));
}

bool commandCanNameProgram(std::string_view command) {
    if (command.empty())
        return false;
    return command.front() == '/' || command.find('/') == std::string_view::npos;
}

std::string startDirectory(std::string_view command) {
    std::size_t slash = command.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(command.substr(0, slash));
}

EventActions::EventActions(CBaseData& data, Clock& clock, Shell& shell, EventMacroPlayer& player)
    : m_data(data), m_clock(clock), m_shell(shell), m_player(player) {}

void EventActions::runEvent(CEvent& event) {
    HistoryEntry entry = entryFor(event);
    const std::string& command = event.m_strCommand;
    if (!command.empty() && command.front() == ':') {
        std::optional<SessionEnd> how = specialFunction(command);
        if (!how) {
            report(entry, RunOutcome::Failed, "no special function has this name");
            return;
        }
        writeLog(event);
        // Told before the session goes, which may take this program with it.
        report(entry, RunOutcome::Special);
        m_shell.endSession(*how);
        return;
    }

    // The window list costs round trips to the display server, which every start would wait for.
    const std::vector<TopLevelWindow> none;
    for (const TopLevelWindow& window : commandCanNameProgram(command) ? windows() : none) {
        if (!commandMatchesProgram(command, window.programFile))
            continue;
        // The log record waits until the window manager has made the program's window the active
        // one, and the macro plays into that window; a copy, since the event may be gone by then.
        m_shell.bringForward(window.window,
                             [this, ran = CEvent(event), target = window.window, entry](bool) mutable {
                                 writeLog(ran);
                                 report(entry, RunOutcome::Raised);
                                 playRaisedMacro(ran, target);
                             });
        return;
    }

    if (!m_outputDirectory.empty()) {
        startFollowed(event, std::move(entry));
        return;
    }
    // Many commands can be due in one minute: each starts off the loop's thread, and only a start
    // known to have succeeded is logged. Started programs get their macro before the log record,
    // brought-forward ones after; the player holds it until the started program's window is up.
    ++m_startsUnderWay;
    m_shell.startCommandInBackground(
        command, startDirectory(command),
        [this, ran = CEvent(event), entry](std::uint32_t result, ProcessId started) mutable {
            StartTold told(*this);
            if (!startSucceeded(result)) {
                report(entry, RunOutcome::Failed, "the command could not be started");
                return;
            }
            playMacro(ran, 0, started);
            writeLog(ran);
            report(entry, RunOutcome::Started);
        });
}

void EventActions::startFollowed(const CEvent& event, HistoryEntry entry) {
    // The entry's id is known once the start has been told; the end comes after that.
    auto id = std::make_shared<std::int64_t>(0);
    auto ranEntry = std::make_shared<HistoryEntry>(std::move(entry));
    ++m_startsUnderWay;
    m_shell.startFollowed(
        {event.m_strCommand, startDirectory(event.m_strCommand), m_outputDirectory},
        [this, ran = CEvent(event), id, ranEntry](const StartReport& started) {
            StartTold told(*this);
            if (!startSucceeded(started.result)) {
                report(*ranEntry, RunOutcome::Failed, started.failure);
                return;
            }
            playMacro(ran, 0, started.started);
            writeLog(ran);
            *id = report(*ranEntry, RunOutcome::Started);
        },
        [this, id, ranEntry](const ProgramEnd& ended) {
            if (!m_reports)
                return;
            RunEnd end{ended.exitStatus, ended.signal, ended.durationMs, ended.output};
            m_reports->programEnded(*id, *ranEntry, end);
        });
}

HistoryEntry EventActions::entryFor(const CEvent& event) {
    HistoryEntry entry;
    entry.title = event.m_strTitle;
    entry.command = event.m_strCommand;
    entry.startedAt = m_clock.now();
    entry.catchUp = m_catchUps.erase(event.m_strTitle) > 0;
    return entry;
}

std::int64_t EventActions::report(HistoryEntry& entry, RunOutcome outcome, std::string error) {
    entry.outcome = outcome;
    entry.error = std::move(error);
    return m_reports ? m_reports->runBegan(entry) : 0;
}

void EventActions::minuteChecked(std::time_t now) {
    if (m_reports)
        m_reports->minuteChecked(now);
}

void EventActions::beginRuns() {
    m_inRuns = true;
}

void EventActions::endRuns() {
    m_inRuns = false;
    m_windows.reset();
}

// Reading the window list takes round trips to the X server and a look at each window's process:
// the runs of one due check share one reading.
const std::vector<TopLevelWindow>& EventActions::windows() {
    if (!m_inRuns || !m_windows)
        m_windows = m_shell.topLevelWindows();
    return *m_windows;
}

void EventActions::writeLog(const CEvent& event) {
    // A run goes on without its record when the log cannot be written. That is said once, not at
    // every run of a full disk or a read-only log, and again only once a record got through.
    Status written = m_logPath.empty() ? WriteLogRecord(event, m_clock.now())
                                       : WriteLogRecord(event, m_logPath, m_clock.now());
    if (written) {
        m_logFailing = false;
        return;
    }
    if (m_logFailing)
        return;
    m_logFailing = true;
    if (m_logFailureReporter)
        m_logFailureReporter("the log record of \"" + event.m_strTitle + "\" was not written (" +
                             written.error().message +
                             "); this is said again only after a record is written");
}

// A program being started shows its window at a time of its own, and the player has to know of it
// before a raised window's macro gets the keys; a start is told within moments.
void EventActions::playRaisedMacro(const CEvent& event, ShellWindow target) {
    if (m_startsUnderWay == 0) {
        playMacro(event, target, 0);
        return;
    }
    m_raisedUntilStartsTold.push_back({event, target});
}

EventActions::StartTold::~StartTold() {
    if (--actions.m_startsUnderWay > 0)
        return;
    std::vector<RaisedPlay> raised = std::move(actions.m_raisedUntilStartsTold);
    actions.m_raisedUntilStartsTold.clear();
    for (const RaisedPlay& play : raised)
        actions.playMacro(play.event, play.target, 0);
}

void EventActions::playMacro(const CEvent& event, ShellWindow target, ProcessId started) {
    if (event.m_strMacro.empty())
        return;
    // By index, and the name copied: the play operation may change the lists.
    const std::string name = event.m_strMacro;
    for (std::size_t i = 0; i < m_data.m_macros.size(); ++i) {
        const CMacro& macro = *m_data.m_macros[i];
        if (macro.m_strName != name)
            continue;
        EventMacroPlay request;
        request.client = m_data.m_nRecorderClient;
        request.macro = static_cast<std::uint16_t>(macro.m_nSlot & 0xFFFF);
        request.startedProcess = started;
        request.eventTitle = event.m_strTitle;
        request.macroName = name;
        // A start whose process is unknown cannot be waited for; what is active gets the macro.
        if (!started) {
            request.targetWindow = target ? target : m_shell.activeWindow();
            request.offset = m_shell.clientOrigin(request.targetWindow).value_or(ScreenPoint{});
        }
        request.notifyWindow = m_notifyWindow;
        request.notifyMessage = WM_RECORDER_NOTIFY;
        m_player.playEventMacro(request);
    }
}

} // namespace tarv
