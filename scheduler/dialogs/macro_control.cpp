#include "scheduler/dialogs/macro_control.h"

#include "platform/shell/started_program.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/macro_flags.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace tarv {

namespace {

constexpr std::uint16_t kKeysOnly = 1;
constexpr std::uint16_t kPlaySpeed = 200;

// For these kinds play reports CarriedOut and leaves the playing flag alone; setting it would make
// later plays be refused.
bool carriedOutAtOnce(std::uint16_t kindPlayed) {
    return kindPlayed == 1 || kindPlayed == 2 || kindPlayed == 3 || kindPlayed == 5;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

MacroControl::MacroControl(CBaseData& data, MacroLibrary& library, Shell& shell, ui::Ui& ui, EventLoop& loop,
                           Diagnostic diagnostic)
    : m_data(data), m_library(library), m_shell(shell), m_ui(ui), m_loop(loop),
      m_diagnostic(std::move(diagnostic)), m_ownProcess(static_cast<ProcessId>(getpid())) {}

MacroControl::~MacroControl() {
    if (m_waitTimer)
        m_loop.stopTimer(m_waitTimer);
    for (auto& [id, wait] : m_stepAsides)
        m_loop.stopTimer(wait.timer);
}

std::uint16_t MacroControl::startRecording(std::uint16_t macro, Hwnd notifyWindow) {
    // The recording under way keeps its number, so that it can still be stopped.
    if (IsMacroRecording())
        return 0;
    RecorderRequest request{};
    request.client = m_data.m_nRecorderClient;
    request.macro = macro;
    request.recordFlags = kKeysOnly;
    request.notifyWnd = notifyWindow;
    request.notifyMsg = WM_RECORDER_NOTIFY;
    // Set before the recorder is called, so the recording already counts as under way during the
    // call, and taken back if the recorder refuses.
    setMacroRecording(true);
    if (m_library.recorder(REC_RECORD, request) != RS_OK) {
        setMacroRecording(false);
        m_recordingMacro = 0;
        return 0;
    }
    // The number is read back from the request after the call, and stopRecording needs it to name
    // the macro.
    m_recordingMacro = request.macro;
    return m_recordingMacro;
}

void MacroControl::stopRecording() {
    if (!IsMacroRecording())
        return;
    RecorderRequest request{};
    request.client = m_data.m_nRecorderClient;
    request.macro = m_recordingMacro;
    // If the recorder refuses to stop, the flag stays set and stopRecording can be tried again.
    if (m_library.recorder(REC_STOPRECORD, request) == RS_OK)
        setMacroRecording(false);
}

// Clears the flag without a request to the recorder, for a recording that is already over.
void MacroControl::recordingStopped() {
    setMacroRecording(false);
}

PlayOutcome MacroControl::play(std::uint16_t macro, ShellWindow target, Hwnd notifyWindow) {
    // Macro number 0 means no macro, so it never reaches the recorder.
    if (IsMacroPlaying() || macro == 0)
        return PlayOutcome::Refused;
    // The playback is offset by the origin of the target's client area; with no target, or one
    // whose origin cannot be had, the offset is 0, 0.
    ScreenPoint offset = target ? m_shell.clientOrigin(target).value_or(ScreenPoint{}) : ScreenPoint{};
    RecorderRequest request{};
    request.client = m_data.m_nRecorderClient;
    request.macro = macro;
    request.speed = kPlaySpeed;
    request.noOffset = 0;
    request.repeat = 1;
    request.offsetX = static_cast<std::int16_t>(offset.x);
    request.offsetY = static_cast<std::int16_t>(offset.y);
    request.showStopped = 0;
    request.notifyWnd = notifyWindow;
    request.notifyMsg = WM_RECORDER_NOTIFY;
    // A foreign window has no handle here, so a DDE paste into it finds no menu to use.
    request.targetWnd = m_ui.windowOfDesktop(m_shell.activeWindow());
    if (m_library.recorder(REC_PLAY, request) != RS_OK)
        return PlayOutcome::Refused;
    if (carriedOutAtOnce(request.kindPlayed))
        return PlayOutcome::CarriedOut;
    // Set only once the recorder has accepted, so a refused play does not block the next one.
    setMacroPlaying(true);
    return PlayOutcome::Playing;
}

PlayOutcome MacroControl::playIntoActiveWindow(std::uint16_t macro, Hwnd notifyWindow) {
    return play(macro, m_shell.activeWindow(), notifyWindow);
}

void MacroControl::PlayMacroByName(const std::string& name, Hwnd notifyWindow) {
    // By index, and the name copied: a play may change the list.
    const std::string wanted = name;
    // Macros sharing the name are each tried in list order, but once one is left playing, play
    // refuses the rest. The size is read again on each pass because the list may shrink.
    for (std::size_t i = 0; i < m_data.m_macros.size(); ++i) {
        const CMacro& macro = *m_data.m_macros[i];
        if (macro.m_strName == wanted)
            playIntoActiveWindow(static_cast<std::uint16_t>(macro.m_nSlot & 0xFFFF), notifyWindow);
    }
}

// Returns 0 when the macro was tried at once, with done already called and nothing left to cancel.
// Otherwise the result is the id to give cancelSteppedAside.
std::uint64_t MacroControl::playOnceSteppedAside(std::uint16_t macro, Hwnd notifyWindow, PlayDone done) {
    if (steppedAside(m_shell.activeWindow())) {
        PlayOutcome outcome = playIntoActiveWindow(macro, notifyWindow);
        if (done)
            done(outcome);
        return 0;
    }
    const std::uint64_t id = m_nextWait++;
    StepAside& wait = m_stepAsides[id];
    wait.macro = macro;
    wait.notifyWindow = notifyWindow;
    wait.done = std::move(done);
    // The callback captures the id rather than the entry, so a wait that has been removed is
    // simply not found.
    wait.timer = m_loop.startTimer(kStepAsidePollMs, TimerMode::Repeating, [this, id] { pollStepAside(id); });
    return id;
}

// Drops the wait without calling done. An unknown or finished id is ignored.
void MacroControl::cancelSteppedAside(std::uint64_t id) {
    auto found = m_stepAsides.find(id);
    if (found == m_stepAsides.end())
        return;
    m_loop.stopTimer(found->second.timer);
    m_stepAsides.erase(found);
}

// A window that is hidden, or going, is no longer listed; nor is the desktop's own when nothing
// has the focus, so neither counts.
bool MacroControl::steppedAside(ShellWindow active) {
    if (active == 0)
        return false;
    for (const TopLevelWindow& window : m_shell.topLevelWindows()) {
        // The front window counts as another program's only if its process is not this one.
        if (window.window == active)
            return window.processId != m_ownProcess;
    }
    return false;
}

bool MacroControl::passFocusOn() {
    const ShellWindow active = m_shell.activeWindow();
    if (active == 0)
        return false;
    const std::vector<TopLevelWindow> windows = m_shell.topLevelWindows();
    auto own = std::find_if(windows.begin(), windows.end(),
                            [&](const TopLevelWindow& window) { return window.window == active; });
    if (own == windows.end() || own->processId != m_ownProcess)
        return false;
    return bringOtherProgramForward(windows);
}

bool MacroControl::bringOtherProgramForward(const std::vector<TopLevelWindow>& windows) {
    auto other = std::find_if(windows.begin(), windows.end(),
                              [&](const TopLevelWindow& window) { return window.processId != m_ownProcess; });
    if (other == windows.end())
        return false;
    m_shell.bringForward(other->window, [](bool) {});
    return true;
}

void MacroControl::pollStepAside(std::uint64_t id) {
    auto found = m_stepAsides.find(id);
    if (found == m_stepAsides.end())
        return;
    StepAside& wait = found->second;
    wait.waitedMs += kStepAsidePollMs;
    if (!steppedAside(m_shell.activeWindow())) {
        if (wait.waitedMs < kStepAsideWaitMs)
            return;
        // GNOME may leave the keyboard with no window when ours hide: the topmost window of
        // another program is given it, as other desktops do by themselves, and waited for once more.
        if (!std::exchange(wait.handedOn, true) && bringOtherProgramForward(m_shell.topLevelWindows())) {
            wait.waitedMs = 0;
            return;
        }
    }
    const std::uint16_t macro = wait.macro;
    const Hwnd notifyWindow = wait.notifyWindow;
    PlayDone done = std::move(wait.done);
    cancelSteppedAside(id);
    PlayOutcome outcome = playIntoActiveWindow(macro, notifyWindow);
    if (done)
        done(outcome);
}

void MacroControl::playEventMacro(const EventMacroPlay& request) {
    // Nothing to bring forward or to confirm: the desktop names no active window.
    if (request.startedProcess == 0 && request.targetWindow == 0 &&
        !std::exchange(m_saidNoActiveWindow, true) && m_diagnostic)
        m_diagnostic("event " + quoted(request.eventTitle) +
                     ": this desktop does not say which window is active, so macros of events play into "
                     "whichever has the focus");
    Wait& wait = m_waits[m_nextWait++];
    wait.request = request;
    wait.window = request.startedProcess ? 0 : request.targetWindow;
    if (!m_waitTimer)
        m_waitTimer = m_loop.startTimer(kStartedWindowPollMs, TimerMode::Repeating,
                                        [this] { pollWaits(kStartedWindowPollMs); });
    pollWaits(0);
}

void MacroControl::pollWaits(std::uint32_t elapsedMs) {
    // A shell that answers an older activation while this one is asked for can bring a new
    // request in here; the next look takes it.
    if (m_polling)
        return;
    m_polling = true;
    struct Done {
        bool& polling;
        ~Done() { polling = false; }
    } done{m_polling};
    // Windows are looked for while another macro plays too: that time counts for nothing, so it
    // is not lost either.
    for (auto& [id, wait] : m_waits) {
        if (lookingForWindow(wait))
            wait.window = startedProgramWindow(m_shell, wait.request.startedProcess);
    }
    // A recording or another playback would take the keys: the macros wait as held-back runs do,
    // and the time they are given starts counting once they are over.
    if (IsMacroRecording() || IsMacroPlaying())
        return;
    bool windowToCome = false;
    std::vector<std::uint64_t> noWindow;
    for (auto& [id, wait] : m_waits) {
        if (!lookingForWindow(wait))
            continue;
        wait.waitedMs += elapsedMs;
        if (wait.waitedMs < m_startedWindowWaitMs)
            windowToCome = true;
        else
            noWindow.push_back(id);
    }
    for (std::uint64_t id : noWindow)
        giveUp(id, "no window of the program it started appeared");
    // A window that is still to come takes the focus when it appears, from whichever macro plays
    // then: the ones whose windows are up wait for it, without their time running.
    if (windowToCome || m_waits.empty())
        return;
    // One at a time, in the order asked.
    const std::uint64_t id = m_waits.begin()->first;
    Wait& wait = m_waits.begin()->second;
    wait.waitedMs += elapsedMs;
    if (focusFor(wait)) {
        const EventMacroPlay request = wait.request;
        const ShellWindow window = wait.window;
        endWait(id);
        playForEvent(request, window);
        return;
    }
    if (wait.waitedMs < m_startedWindowWaitMs)
        return;
    giveUp(id, wait.request.startedProcess ? "the program's window did not take the focus"
                                           : "the window brought forward did not keep the focus");
}

bool MacroControl::focusFor(Wait& wait) {
    if (!wait.window)
        return true;
    const ShellWindow active = m_shell.activeWindow();
    if (active == wait.window)
        return true;
    // A window manager that refuses is not asked over and over; one that gave the focus away
    // again, to a window that appeared since, is.
    if (wait.activationAsked && active == wait.activeAfterAsking)
        return false;
    wait.activationAsked = true;
    // Done or not, the active window tells; the answer may come after this object is gone.
    m_shell.bringForward(wait.window, [](bool) {});
    wait.activeAfterAsking = m_shell.activeWindow();
    return wait.activeAfterAsking == wait.window;
}

void MacroControl::giveUp(std::uint64_t id, const std::string& reason) {
    auto found = m_waits.find(id);
    if (found == m_waits.end())
        return;
    if (m_diagnostic)
        m_diagnostic("event " + quoted(found->second.request.eventTitle) + ": " + reason + " within " +
                     std::to_string(m_startedWindowWaitMs / 1000) + " seconds; its macro " +
                     quoted(found->second.request.macroName) + " was not played");
    endWait(id);
}

// The play stands first in the condition, so the macro is played even when no diagnostic is set.
void MacroControl::playForEvent(const EventMacroPlay& request, ShellWindow window) {
    // The recorder says why itself, once (no input on this desktop); the log names the event.
    if (play(request.macro, window, request.notifyWindow) == PlayOutcome::Refused && m_diagnostic)
        m_diagnostic("event " + quoted(request.eventTitle) + ": its macro " + quoted(request.macroName) +
                     " was not played: the recorder refused it");
}

void MacroControl::endWait(std::uint64_t id) {
    m_waits.erase(id);
    if (m_waits.empty() && m_waitTimer) {
        m_loop.stopTimer(m_waitTimer);
        m_waitTimer = 0;
    }
}

void MacroControl::freeMacro(std::uint16_t macro) {
    m_library.freeMacro(m_data.m_nRecorderClient, macro);
}

} // namespace tarv
