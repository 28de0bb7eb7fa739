// The application's recording and play requests, the flags they keep, and the wait for a
// started program's window before an event's macro plays.
#include "scheduler/dialogs/macro_control.h"

#include "platform/core/fake/virtual_time.h"
#include "platform/shell/fake/fake_shell.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/macro_flags.h"
#include "tests/scheduler/dialogs/fake_macro_library.h"

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

constexpr Hwnd kNotify = 21;

// Runs a MacroControl against a fake library that notes each call, a fake shell with two windows
// and a virtual event loop that the tests step with advance. Requests go in through the recording
// calls, play, PlayMacroByName or playEventMacro, and the results are read from library.calls, the
// recording and playing flags, the list of windows brought forward and the diagnostics. Answers
// for the library are queued before the call that uses them. The two flags live outside the
// fixture, so it clears them before and after each test.
class MacroControlTest : public ::testing::Test {
  protected:
    MacroControlTest() {
        setMacroRecording(false);
        setMacroPlaying(false);
        // The client number that has to turn up in each request sent to the library.
        data.m_nRecorderClient = 4;
        shell.addWindow({301, "/usr/bin/xterm", {10, 20}, false, 77});
        shell.addWindow({302, "/usr/bin/xedit", {50, 60}, false, 78});
        // 301 is active and 302 is not, so a request aimed at 302 shows whether a window was
        // raised and whose origin was taken: {10, 20} for 301, {50, 60} for 302.
        shell.setActiveWindow(301);
    }
    ~MacroControlTest() override {
        setMacroRecording(false);
        setMacroPlaying(false);
    }
    // The slot may be wider than the 16 bits a request carries, and PlayByName relies on that.
    // Ownership of the macro passes to data.
    void addMacro(const std::string& name, std::int32_t slot) {
        auto macro = std::make_unique<CMacro>();
        macro->m_strName = name;
        macro->m_nSlot = slot;
        data.addMacro(std::move(macro));
    }
    // An event's request that knows only the process it started: the window is still to be found.
    // Process 0 means there is none to wait for, and the tests then name the window themselves.
    EventMacroPlay startedRequest(ProcessId process, std::uint16_t macro = 9) {
        EventMacroPlay request;
        request.client = 4;
        request.macro = macro;
        request.startedProcess = process;
        request.notifyWindow = kNotify;
        request.notifyMessage = WM_RECORDER_NOTIFY;
        request.eventTitle = "Morning";
        request.macroName = "Fill";
        return request;
    }
    // An event's request for a window that is already known, so it names the handle and no
    // process. Its title and macro name differ from startedRequest's, which lets a log line show
    // whose macro it speaks of.
    EventMacroPlay raisedRequest(ShellWindow window, std::uint16_t macro) {
        EventMacroPlay request = startedRequest(0, macro);
        request.targetWindow = window;
        request.eventTitle = "Raised";
        request.macroName = "Type";
        return request;
    }
    // The window active at each play request: the one the keys go to.
    std::vector<ShellWindow> activeAtPlays;
    void watchPlays() {
        // The hook runs inside the library call, so it catches the focus at the moment of the
        // request. Reading it after the test step would miss a change made in between.
        library.onCall = [this](const FakeMacroLibrary::Call& call) {
            if (call.command == REC_PLAY)
                activeAtPlays.push_back(shell.activeWindow());
        };
    }
    // Play requests alone, in the order sent. The order matters where one macro has to wait for
    // another.
    std::vector<std::uint16_t> playedMacros() const {
        std::vector<std::uint16_t> played;
        for (const auto& call : library.calls)
            if (call.command == REC_PLAY)
                played.push_back(call.request.macro);
        return played;
    }

    fake::VirtualEventLoop loop;
    CBaseData data;
    FakeMacroLibrary library;
    fake::FakeShell shell;
    ui::ScriptedUi ui;
    std::vector<std::string> diagnostics;
    // Declared last, so it is built after everything it is handed and destroyed before it.
    MacroControl control{data, library, shell,
                         ui,   loop,    [this](const std::string& line) { diagnostics.push_back(line); }};
};

TEST_F(MacroControlTest, RecordingStartsKeysOnlyAndStopsWithTheSameNumber) {
    // The 0 asks for a new macro and 40 is the number the library answers with. The stop below has
    // to carry this 40, not the 0 that was sent.
    EXPECT_EQ(control.startRecording(0, kNotify), 40);
    ASSERT_EQ(library.calls.size(), 1u);
    const RecorderRequest& start = library.calls[0].request;
    EXPECT_EQ(library.calls[0].command, REC_RECORD);
    EXPECT_EQ(start.client, 4);
    EXPECT_EQ(start.macro, 0) << "a new macro: the library picks the number";
    EXPECT_EQ(start.recordFlags, 1) << "keys only";
    EXPECT_EQ(start.notifyWnd, kNotify);
    EXPECT_EQ(start.notifyMsg, 0x0464);
    EXPECT_TRUE(IsMacroRecording());

    EXPECT_EQ(control.startRecording(7, kNotify), 0) << "not sent while the flag is still set";
    EXPECT_EQ(library.calls.size(), 1u);

    // A queued answer serves one call. The first stop takes this refusal, and the second finds the
    // queue empty and gets the fake's default, which is success.
    library.answers.push_back({RS_NOTRECORDING});
    control.stopRecording();
    EXPECT_TRUE(IsMacroRecording()) << "a refused stop leaves the flag for the library's notification";
    control.stopRecording();
    // Start, refused stop, accepted stop: the refused one was sent as well, so the accepted one is
    // at index 2.
    ASSERT_EQ(library.calls.size(), 3u);
    const RecorderRequest& stop = library.calls[2].request;
    EXPECT_EQ(library.calls[2].command, REC_STOPRECORD);
    EXPECT_EQ(stop.macro, 40);
    EXPECT_EQ(stop.discard, 0);
    EXPECT_EQ(stop.trimClick, 0);
    EXPECT_FALSE(IsMacroRecording());
    // The flag decides whether a stop is sent. It is clear by now, so the count stays at 3.
    control.stopRecording();
    EXPECT_EQ(library.calls.size(), 3u) << "no stop without a recording";
}

TEST_F(MacroControlTest, ARefusedStartClearsTheFlagAndNumbersNothing) {
    library.answers.push_back({RS_BUSY});
    // A refusal returns 0 even though macro 12 was named, so a caller can tell it from a recording
    // that runs.
    EXPECT_EQ(control.startRecording(12, kNotify), 0);
    EXPECT_EQ(library.calls[0].request.macro, 12) << "over an existing macro: its number";
    EXPECT_FALSE(IsMacroRecording());
    EXPECT_EQ(control.recordingMacro(), 0);

    // No answer is queued this time, so the start succeeds and sets the flag that recordingStopped
    // then has to clear.
    control.startRecording(12, kNotify);
    control.recordingStopped();
    EXPECT_FALSE(IsMacroRecording()) << "the manager heard the recording stop";
}

TEST_F(MacroControlTest, PlayRequestsAndWhatTheKindPlayedMeans) {
    // After an accepted request, kinds 0 and 4 leave a playback running, with the flag set until
    // its end is notified. Kinds 1, 2, 3 and 5 are finished when the call returns, so the flag
    // must not stay set. A status other than RS_OK counts as refused, whatever the kind.
    struct Case {
        std::uint16_t kindPlayed;
        RecorderStatus status;
        PlayOutcome outcome;
        bool playing;
    } cases[] = {
        {0, RS_OK, PlayOutcome::Playing, true},      {1, RS_OK, PlayOutcome::CarriedOut, false},
        {2, RS_OK, PlayOutcome::CarriedOut, false},  {3, RS_OK, PlayOutcome::CarriedOut, false},
        {4, RS_OK, PlayOutcome::Playing, true},      {5, RS_OK, PlayOutcome::CarriedOut, false},
        {0, RS_NOSLOT, PlayOutcome::Refused, false}, {0, RS_NOREPEAT, PlayOutcome::Refused, false},
    };
    for (const Case& c : cases) {
        // A case that ends in Playing leaves the flag set, and play would refuse the next case
        // without sending anything.
        setMacroPlaying(false);
        library.calls.clear();
        // Status, macro number, kind played. The kind is what separates Playing from CarriedOut.
        library.answers.push_back({c.status, 0, c.kindPlayed});
        EXPECT_EQ(control.play(6, 302, kNotify), c.outcome) << c.kindPlayed << " " << c.status;
        EXPECT_EQ(IsMacroPlaying(), c.playing) << c.kindPlayed << " " << c.status;
        ASSERT_EQ(library.calls.size(), 1u);
        const RecorderRequest& request = library.calls[0].request;
        EXPECT_EQ(request.client, 4);
        EXPECT_EQ(request.macro, 6);
        EXPECT_EQ(request.speed, 200);
        EXPECT_EQ(request.noOffset, 0);
        EXPECT_EQ(request.repeat, 1);
        EXPECT_EQ(request.offsetX, 50) << "the target's client-area origin";
        EXPECT_EQ(request.offsetY, 60);
        EXPECT_EQ(request.showStopped, 0);
        EXPECT_EQ(request.notifyWnd, kNotify);
        EXPECT_EQ(request.notifyMsg, 0x0464);
    }

    // Both refusals below are decided before the library is asked, which is why no call may
    // appear.
    library.calls.clear();
    setMacroPlaying(true);
    EXPECT_EQ(control.play(6, 302, kNotify), PlayOutcome::Refused) << "one playback at a time";
    setMacroPlaying(false);
    EXPECT_EQ(control.play(0, 302, kNotify), PlayOutcome::Refused) << "macro 0 has nothing to play";
    EXPECT_TRUE(library.calls.empty());
}

// The request names the window active when it is built, as the DDE paste addresses it: one of
// the program's own windows by its handle, anything else as none.
TEST_F(MacroControlTest, ThePlayRequestNamesTheActiveWindowOfTheProgram) {
    constexpr Hwnd kOwnWindow = 0x2A;
    // Ties shell window 303 to a handle of the program's own. 301 and 302 have no such tie, so a
    // request made while one of them is active carries 0.
    ui.setDesktopWindow(303, kOwnWindow);
    shell.addWindow({303, "/usr/bin/tarvex", {1, 2}, false, 79});
    struct Case {
        ShellWindow active;
        ShellWindow target;
        Hwnd targetWnd;
    } cases[] = {
        {303, 303, kOwnWindow}, // the program's window, active
        {303, 302, kOwnWindow}, // the active one, not the window the mouse offset is taken from
        {301, 301, 0},          // a foreign window
        {0, 302, 0},            // nothing active
    };
    for (const Case& c : cases) {
        library.calls.clear();
        // Kind 5 is over at once and leaves the playing flag clear, so the cases can follow each
        // other without a reset.
        library.answers.push_back({RS_OK, 0, 5});
        // The second case parts the two roles: 303 is active and 302 is the target, and the handle
        // must come from 303.
        shell.setActiveWindow(c.active);
        EXPECT_EQ(control.play(6, c.target, kNotify), PlayOutcome::CarriedOut);
        ASSERT_EQ(library.calls.size(), 1u);
        EXPECT_EQ(library.calls[0].request.targetWnd, c.targetWnd) << c.active << " " << c.target;
    }

    library.calls.clear();
    shell.setActiveWindow(303);
    addMacro("Paste", 7);
    control.PlayMacroByName("Paste", kNotify);
    ASSERT_EQ(library.calls.size(), 1u);
    EXPECT_EQ(library.calls[0].request.targetWnd, kOwnWindow) << "played by name, too";
}

TEST_F(MacroControlTest, PlayByNameTakesExactNamesIntoTheActiveWindow) {
    addMacro("Macro1", 1);
    addMacro("MACRO1", 2);
    // The request carries the low 16 bits of the slot: 0x10003 goes out as macro 3.
    addMacro("Macro1", 0x10003);
    library.answers.push_back({RS_OK, 0, 1}); // the first is an execute list, carried out at once
    // Each macro with exactly this name is played, in list order. MACRO1 in slot 2 differs in case
    // and is passed over. Kind 1 leaves the playing flag clear for the next one, and slot 3 gets
    // the default answer, which sets it.
    control.PlayMacroByName("Macro1", kNotify);
    EXPECT_EQ(playedMacros(), (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(library.calls[0].request.offsetX, 10) << "the active window's origin";
    EXPECT_EQ(library.calls[0].request.offsetY, 20);
    EXPECT_TRUE(IsMacroPlaying());
    control.PlayMacroByName("macro1", kNotify);
    EXPECT_EQ(playedMacros().size(), 2u);
}

TEST_F(MacroControlTest, AProgramBroughtForwardGetsItsMacroAtOnce) {
    watchPlays();
    EventMacroPlay request = startedRequest(0, 8);
    request.targetWindow = 302;
    // The loop is not advanced in this test, so the raise and the play both have to happen inside
    // this call.
    control.playEventMacro(request);
    EXPECT_EQ(playedMacros(), std::vector<std::uint16_t>{8});
    EXPECT_EQ(library.calls[0].request.offsetX, 50);
    // 302 was named as already raised, but 301 is active when the request arrives.
    EXPECT_EQ(shell.broughtForward(), std::vector<ShellWindow>{302})
        << "another window took the focus since it was raised: raised again";
    EXPECT_EQ(activeAtPlays, std::vector<ShellWindow>{302});
    // Nothing is left in the queue and no poll timer runs on for a macro that has been played.
    EXPECT_EQ(control.waitingPlays(), 0u);
    EXPECT_EQ(loop.activeTimers(), 0u);
}

TEST_F(MacroControlTest, AWindowThatAppearsMeanwhileGetsOnlyItsOwnMacro) {
    // Two events of one minute: one started a program, the other raised 302. The started
    // program's window shows after the raise and takes the focus.
    watchPlays();
    ProcessId started = 0;
    // The process number written here is what links the request to the window added later.
    ASSERT_TRUE(startSucceeded(shell.startCommand("xlogo", "", &started)));
    control.playEventMacro(startedRequest(started, 9));
    // Stands for the second event's raise, which happened before its macro was requested.
    shell.setActiveWindow(302);
    control.playEventMacro(raisedRequest(302, 8));
    // Macro 8 could play now, as 302 is active. It is held because the first request still expects
    // a window that would take the focus in the middle of the keys.
    loop.advance(3000);
    EXPECT_TRUE(library.calls.empty()) << "a window is still to come, which would take the keys";

    shell.addWindow({303, "/usr/bin/xlogo", {5, 7}, false, started});
    // The new window takes the focus by itself, so macro 9 needs no raise.
    shell.setActiveWindow(303);
    loop.advance(kStartedWindowPollMs);
    EXPECT_EQ(playedMacros(), std::vector<std::uint16_t>{9});
    // Macro 9 set the playing flag, and macro 8 stays queued over five more polls.
    loop.advance(5 * kStartedWindowPollMs);
    EXPECT_EQ(playedMacros(), std::vector<std::uint16_t>{9}) << "nothing into a playback";

    setMacroPlaying(false);
    loop.advance(kStartedWindowPollMs);
    EXPECT_EQ(playedMacros(), (std::vector<std::uint16_t>{9, 8}));
    // 303 held the focus when its turn came. 302 had lost it to 303 and was raised again before
    // its keys were sent, so it is the one window in the list of those brought forward.
    EXPECT_EQ(activeAtPlays, (std::vector<ShellWindow>{303, 302}));
    EXPECT_EQ(library.calls[1].request.offsetX, 50) << "the raised window's own origin";
    EXPECT_EQ(shell.broughtForward(), std::vector<ShellWindow>{302});
    EXPECT_TRUE(diagnostics.empty());
    EXPECT_EQ(loop.activeTimers(), 0u);
}

TEST_F(MacroControlTest, TimeHeldForAnotherWindowDoesNotCount) {
    ProcessId started = 0;
    ASSERT_TRUE(startSucceeded(shell.startCommand("xlogo", "", &started)));
    control.playEventMacro(startedRequest(started, 9));
    control.playEventMacro(raisedRequest(302, 8));
    // Both requests are now as old as the limit. The first gives up, which lifts the hold on the
    // second, and that one plays instead of expiring because its held time was not counted.
    loop.advance(kStartedWindowWaitMs);
    EXPECT_EQ(diagnostics, (std::vector<std::string>{"event \"Morning\": no window of the program it started "
                                                     "appeared within 30 seconds; its macro \"Fill\" was "
                                                     "not played"}));
    EXPECT_EQ(playedMacros(), std::vector<std::uint16_t>{8}) << "the raised window's macro was only held";
    EXPECT_EQ(control.waitingPlays(), 0u);
}

TEST_F(MacroControlTest, ARaisedWindowsMacroWaitsForAPlaybackRatherThanBeingRefused) {
    setMacroPlaying(true);
    control.playEventMacro(raisedRequest(302, 8));
    // Twice the limit passes with the playing flag set. If that time counted, the request would be
    // dropped with a log line.
    loop.advance(2 * kStartedWindowWaitMs);
    EXPECT_TRUE(library.calls.empty());
    EXPECT_TRUE(diagnostics.empty());
    setMacroPlaying(false);
    loop.advance(kStartedWindowPollMs);
    EXPECT_EQ(playedMacros(), std::vector<std::uint16_t>{8});
}

TEST_F(MacroControlTest, ARaisedWindowThatDoesNotKeepTheFocusGetsNoKeys) {
    // The window manager hands the focus back to 301 at every request.
    shell.setObserver([&](const std::string& call) {
        // rfind with start position 0 can match at the front alone, so this is a prefix test for
        // raise calls. Setting 301 active again plays a window manager that refuses the raise.
        if (call.rfind("forward", 0) == 0)
            shell.setActiveWindow(301);
    });
    control.playEventMacro(raisedRequest(302, 8));
    // Many polls go by, but 301 stays active throughout, so there is no new reason to ask.
    loop.advance(10000);
    EXPECT_EQ(shell.broughtForward().size(), 1u) << "a refusal is not asked again and again";
    // The change of active window is what allows another request. The observer hands the focus
    // back to 301 after that one too.
    shell.setActiveWindow(309);
    loop.advance(kStartedWindowPollMs);
    EXPECT_EQ(shell.broughtForward().size(), 2u) << "another window took the focus since: asked again";
    // The ten seconds before this already counted, so a further full wait takes the request past
    // its limit.
    loop.advance(kStartedWindowWaitMs);
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(diagnostics,
              (std::vector<std::string>{"event \"Raised\": the window brought forward did not keep "
                                        "the focus within 30 seconds; its macro \"Type\" was not "
                                        "played"}));
    EXPECT_EQ(loop.activeTimers(), 0u);
}

TEST_F(MacroControlTest, WhereNoWindowIsKnownActiveMacrosPlayAtOnceSaidOnce) {
    // Active window 0 means that the desktop does not tell. Waiting for a window to gain the focus
    // could then never succeed, so the macros play without that check.
    shell.setActiveWindow(0);
    control.playEventMacro(raisedRequest(0, 8));
    // The first macro set the playing flag, so this one is queued even though no window is
    // awaited.
    control.playEventMacro(raisedRequest(0, 7));
    EXPECT_EQ(playedMacros(), std::vector<std::uint16_t>{8});
    setMacroPlaying(false);
    loop.advance(kStartedWindowPollMs);
    EXPECT_EQ(playedMacros(), (std::vector<std::uint16_t>{8, 7})) << "the second waited for the first";
    // Two macros went out under this condition, but the log line appears for the first alone.
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0],
              "event \"Raised\": this desktop does not say which window is active, so macros of "
              "events play into whichever has the focus");
    EXPECT_TRUE(shell.broughtForward().empty());
}

TEST_F(MacroControlTest, AnEventMacroTheRecorderRefusesIsLogged) {
    EventMacroPlay request = startedRequest(0, 8);
    request.targetWindow = 302;
    // The window is fine and the request does reach the library; the refusal comes from its
    // answer.
    library.answers.push_back({RS_BUSY, 0, 0});
    control.playEventMacro(request);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], "event \"" + request.eventTitle + "\": its macro \"" + request.macroName +
                                  "\" was not played: the recorder refused it");
    // A refused play must not leave the flag set, or later event macros would wait for a playback
    // that never started.
    EXPECT_FALSE(IsMacroPlaying());
}

TEST_F(MacroControlTest, AStartedProgramsMacroWaitsForItsWindowAndTheFocus) {
    ProcessId started = 0;
    ASSERT_TRUE(startSucceeded(shell.startCommand("xlogo", "", &started)));
    control.playEventMacro(startedRequest(started));
    loop.advance(2000);
    EXPECT_TRUE(library.calls.empty()) << "no window yet, so nothing plays into the active one";

    // Inserted behind the first window and not made active, so the wait has to find it by its
    // process number and raise it.
    shell.windows().insert(shell.windows().begin() + 1,
                           fake::FakeShell::Window{303, "/usr/bin/xlogo", {5, 7}, false, started});
    // One poll is enough to find the window, raise it and send the macro, as the fake gives it the
    // focus at once.
    loop.advance(kStartedWindowPollMs);
    EXPECT_EQ(shell.broughtForward(), std::vector<ShellWindow>{303}) << "the new window gets the focus";
    ASSERT_EQ(playedMacros(), std::vector<std::uint16_t>{9});
    EXPECT_EQ(library.calls[0].request.offsetX, 5);
    EXPECT_EQ(library.calls[0].request.offsetY, 7);
    EXPECT_EQ(library.calls[0].request.notifyWnd, kNotify);
    EXPECT_EQ(control.waitingPlays(), 0u);
    EXPECT_EQ(loop.activeTimers(), 0u);
    EXPECT_TRUE(diagnostics.empty());
}

TEST_F(MacroControlTest, TheWaitEndsAfterThirtySecondsWithALogLine) {
    // One poll before the limit, exactly at it, and one poll after. A window that is there at the
    // last poll still counts, so the look for the window comes before giving up.
    struct Case {
        std::uint32_t appearsAfterMs;
        bool played;
    } cases[] = {{kStartedWindowWaitMs - kStartedWindowPollMs, true},
                 {kStartedWindowWaitMs, true},
                 {kStartedWindowWaitMs + kStartedWindowPollMs, false}};
    for (const Case& c : cases) {
        // A case that played leaves the flag set, which would hold the next case's wait and stop
        // its time from counting.
        setMacroPlaying(false);
        library.calls.clear();
        diagnostics.clear();
        ProcessId started = 0;
        ASSERT_TRUE(startSucceeded(shell.startCommand("xlogo", "", &started)));
        control.playEventMacro(startedRequest(started));
        // The window is added 1 ms before the tick under test, so that tick is the first that can
        // see it.
        loop.advance(c.appearsAfterMs - 1);
        // The process number serves as the window handle too, which keeps it apart from the
        // windows of earlier cases, as these stay in the shell.
        shell.addWindow({static_cast<ShellWindow>(started), "/usr/bin/xlogo", {}, false, started});
        loop.advance(1);
        EXPECT_EQ(!playedMacros().empty(), c.played) << c.appearsAfterMs;
        if (!c.played) {
            EXPECT_EQ(diagnostics,
                      (std::vector<std::string>{
                          "event \"Morning\": no window of the program it started appeared within 30 "
                          "seconds; its macro \"Fill\" was not played"}));
        }
        // Played or given up, the request leaves the queue.
        EXPECT_EQ(control.waitingPlays(), 0u) << c.appearsAfterMs;
    }
}

TEST_F(MacroControlTest, AWindowThatNeverTakesTheFocusGetsNoKeys) {
    ProcessId started = 0;
    ASSERT_TRUE(startSucceeded(shell.startCommand("xlogo", "", &started)));
    // The window is there before the request, so only the focus can keep the macro back. The log
    // line must say that, and not that no window appeared.
    shell.addWindow({305, "/usr/bin/xlogo", {}, false, started});
    // The fake raises what it is asked to; here the window manager refuses by leaving 301 active.
    shell.setObserver([&](const std::string& call) {
        if (call.rfind("forward", 0) == 0)
            shell.setActiveWindow(301);
    });
    control.playEventMacro(startedRequest(started));
    loop.advance(kStartedWindowWaitMs);
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(shell.broughtForward().size(), 1u) << "asked once";
    EXPECT_EQ(diagnostics,
              (std::vector<std::string>{"event \"Morning\": the program's window did not take the "
                                        "focus within 30 seconds; its macro \"Fill\" was not played"}));
}

TEST_F(MacroControlTest, ARecordingOrPlaybackHoldsTheWaitBack) {
    ProcessId started = 0;
    ASSERT_TRUE(startSucceeded(shell.startCommand("xlogo", "", &started)));
    control.playEventMacro(startedRequest(started));
    shell.addWindow({306, "/usr/bin/xlogo", {}, false, started});
    // Set before the first poll, so the program's window is ready and only the flag holds the
    // macro.
    setMacroPlaying(true);
    loop.advance(2 * kStartedWindowWaitMs);
    EXPECT_TRUE(library.calls.empty()) << "no keys into another playback";
    EXPECT_TRUE(diagnostics.empty()) << "the time does not count meanwhile";
    // Clearing the flag lets the next poll play the macro, although twice the limit has passed
    // since the request.
    setMacroPlaying(false);
    loop.advance(kStartedWindowPollMs);
    EXPECT_EQ(playedMacros(), std::vector<std::uint16_t>{9});
}

} // namespace
} // namespace tarv::test
