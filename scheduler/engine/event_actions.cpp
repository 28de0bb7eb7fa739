#include "scheduler/engine/event_actions.h"

#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_log.h"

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

std::string startDirectory(std::string_view command) {
    std::size_t slash = command.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(command.substr(0, slash));
}

EventActions::EventActions(CBaseData& data, Clock& clock, Shell& shell, EventMacroPlayer& player)
    : m_data(data), m_clock(clock), m_shell(shell), m_player(player) {}

void EventActions::runEvent(CEvent& event) {
    const std::string& command = event.m_strCommand;
    if (!command.empty() && command.front() == ':') {
        std::optional<SessionEnd> how = specialFunction(command);
        if (!how)
            return;
        writeLog(event);
        m_shell.endSession(*how);
        return;
    }

    for (const TopLevelWindow& window : windows()) {
        if (!commandMatchesProgram(command, window.programFile))
            continue;
        // The log record waits until the window manager has made the program's window the active
        // one, and the macro plays into that window; a copy, since the event may be gone by then.
        m_shell.bringForward(window.window, [this, ran = CEvent(event), target = window.window](bool) {
            writeLog(ran);
            playMacro(ran, target, 0);
        });
        return;
    }

    // Many commands can be due in one minute: each starts off the loop's thread, and only a start
    // known to have succeeded is logged. Started programs get their macro before the log record,
    // brought-forward ones after; the player holds it until the started program's window is up.
    m_shell.startCommandInBackground(command, startDirectory(command),
                                     [this, ran = CEvent(event)](std::uint32_t result, ProcessId started) {
                                         if (!startSucceeded(result))
                                             return;
                                         playMacro(ran, 0, started);
                                         writeLog(ran);
                                     });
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
    // A run goes on without its record when the log cannot be written, and says nothing: the
    // record is all that is lost, and a box at every run of a read-only log would be worse.
    Status written = m_logPath.empty() ? WriteLogRecord(event, m_clock.now())
                                       : WriteLogRecord(event, m_logPath, m_clock.now());
    (void)written;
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
