// The application's side of recording and playback: the start, stop and play requests to the
// recorder library, the recording and playback flags, and the play operation of scheduled
// events, which first waits for a started program's window.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/types.h"
#include "platform/shell/shell.h"
#include "platform/ui/ui.h"
#include "scheduler/dialogs/macro_library.h"
#include "scheduler/engine/event_actions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace tarv {

class CBaseData;

enum class PlayOutcome {
    // Nothing was sent, or the library refused.
    Refused,
    // A special macro (execute list, run-macro list, desktop, DDE script) was carried out at
    // once; no end-of-playback notification follows.
    CarriedOut,
    // A playback runs until WM_RECORDER_NOTIFY with wParam 0.
    Playing,
};

// How long an event's macro waits for the program it started to show a window and take the
// focus, and how often it looks.
inline constexpr std::uint32_t kStartedWindowWaitMs = 30000;
inline constexpr std::uint32_t kStartedWindowPollMs = 100;

// How long Play from the macro manager waits, once the scheduler's windows have hidden, for the
// window manager to hand the focus to another program, and how often it looks.
inline constexpr std::uint32_t kStepAsideWaitMs = 1000;
inline constexpr std::uint32_t kStepAsidePollMs = 20;

// A window shown without the focus may be given it all the same (a Wayland compositor focuses
// every new window, and nothing asks it not to): for this long after such a window shows, the
// focus it takes goes on to the user's program.
inline constexpr std::uint32_t kPassFocusOnMs = 2000;

// What a recording sees on this desktop: everything on X11; in a Wayland session only the X
// programs under Xwayland, or nothing without it (no protocol shows a program other programs'
// input).
enum class RecordingReach { Everything, XProgramsOnly, Nothing };

class MacroControl final : public EventMacroPlayer {
  public:
    // Lines for the program's diagnostic log (standard error).
    using Diagnostic = std::function<void(const std::string& line)>;

    // The ui names the program's own windows, which DDE macros can paste into.
    MacroControl(CBaseData& data, MacroLibrary& library, Shell& shell, ui::Ui& ui, EventLoop& loop,
                 Diagnostic diagnostic);
    ~MacroControl() override;
    MacroControl(const MacroControl&) = delete;
    MacroControl& operator=(const MacroControl&) = delete;

    MacroLibrary& library() { return m_library; }
    Shell& shell() { return m_shell; }
    EventLoop& loop() { return m_loop; }

    // The start-recording request, keys only, into that macro number (0: the library picks
    // one). Not sent while the recording flag is still set. Returns the number recording, 0
    // when nothing records.
    std::uint16_t startRecording(std::uint16_t macro, Hwnd notifyWindow);
    // The stop request for the macro recording, when the flag says one records.
    void stopRecording();
    // The library reported a stopped recording to the macro manager.
    void recordingStopped();
    std::uint16_t recordingMacro() const { return m_recordingMacro; }

    // The play request into the window, with the mouse offset of its client area. The window
    // active now is the one a DDE macro pastes into: a window of this program, or none.
    PlayOutcome play(std::uint16_t macro, ShellWindow target, Hwnd notifyWindow);
    // Into the window active now.
    PlayOutcome playIntoActiveWindow(std::uint16_t macro, Hwnd notifyWindow);
    // Every macro of the list whose name is exactly this one (letter case counts), in order.
    void PlayMacroByName(const std::string& name, Hwnd notifyWindow);

    using PlayDone = std::function<void(PlayOutcome)>;
    // Play from the macro manager, whose windows have just been hidden: the window active at
    // that moment is still one of this program's own, and the window manager hands the focus on
    // in its own time. The macro plays into the first active window that is shown and belongs to
    // another program. When none is within kStepAsideWaitMs, the topmost window of another
    // program is brought forward and waited for as long again; after that the macro plays into
    // the window active then.
    // done gets the outcome; when that comes at once the result is 0, else the wait's number.
    std::uint64_t playOnceSteppedAside(std::uint16_t macro, Hwnd notifyWindow, PlayDone done);
    // The wait ends without playing and without calling done.
    void cancelSteppedAside(std::uint64_t wait);

    // EventMacroPlayer. Every event's macro goes into its own window: a started program's waits
    // for that program's window (for kStartedWindowWaitMs or the time set, not counting the time
    // a macro records or plays), and none plays while a started program's window is still to
    // come, since a window that appears takes the focus. Just before it plays, its window is
    // brought forward again and must be the active one; when the time passes, nothing plays and
    // the diagnostic log says why.
    void playEventMacro(const EventMacroPlay& request) override;
    std::size_t waitingPlays() const { return m_waits.size(); }
    // The time an event's macro waits for its program's window, in whole seconds (the program's
    // setting; tests shorten it).
    void setStartedWindowWait(std::uint32_t seconds) { m_startedWindowWaitMs = seconds * 1000; }
    std::uint32_t startedWindowWaitMs() const { return m_startedWindowWaitMs; }
    // The process whose windows are the program's own; this process unless a test says another.
    void setOwnProcess(ProcessId process) { m_ownProcess = process; }

    void freeMacro(std::uint16_t macro);

    // Where the active window is one of this program's own, the topmost shown window of
    // another program is brought forward in its place. Returns whether one was.
    bool passFocusOn();

    // The session's reach, set once at start; Everything unless told.
    void setRecordingReach(RecordingReach reach) { m_recordingReach = reach; }
    RecordingReach recordingReach() const { return m_recordingReach; }
    // True the first time in this session; the box that says what a recording sees shows once.
    bool firstRecordingNotice() { return !std::exchange(m_recordingNoticeShown, true); }

  private:
    struct Wait {
        EventMacroPlay request;
        std::uint32_t waitedMs = 0;
        ShellWindow window = 0;
        bool activationAsked = false;
        // The window active once the activation was asked for: only another one taking the
        // focus after that makes it asked again.
        ShellWindow activeAfterAsking = 0;
    };

    struct StepAside {
        std::uint16_t macro = 0;
        Hwnd notifyWindow = 0;
        PlayDone done;
        std::uint32_t waitedMs = 0;
        // The focus went to no other program within the wait, and was handed to one.
        bool handedOn = false;
        EventLoop::TimerId timer = 0;
    };

    void pollWaits(std::uint32_t elapsedMs);
    static bool lookingForWindow(const Wait& wait) { return wait.request.startedProcess && !wait.window; }
    // Brings the wait's window forward when another one is active; true once its window is.
    bool focusFor(Wait& wait);
    void giveUp(std::uint64_t id, const std::string& reason);
    bool steppedAside(ShellWindow active);
    // The topmost window of another program is brought forward; false when there is none.
    bool bringOtherProgramForward(const std::vector<TopLevelWindow>& windows);
    void pollStepAside(std::uint64_t id);
    void playForEvent(const EventMacroPlay& request, ShellWindow window);
    void endWait(std::uint64_t id);

    CBaseData& m_data;
    MacroLibrary& m_library;
    Shell& m_shell;
    ui::Ui& m_ui;
    EventLoop& m_loop;
    Diagnostic m_diagnostic;
    std::uint16_t m_recordingMacro = 0;
    std::map<std::uint64_t, Wait> m_waits;
    EventLoop::TimerId m_waitTimer = 0;
    bool m_saidNoActiveWindow = false;
    bool m_polling = false;
    std::map<std::uint64_t, StepAside> m_stepAsides;
    std::uint64_t m_nextWait = 1;
    std::uint32_t m_startedWindowWaitMs = kStartedWindowWaitMs;
    ProcessId m_ownProcess = 0;
    RecordingReach m_recordingReach = RecordingReach::Everything;
    bool m_recordingNoticeShown = false;
};

} // namespace tarv
