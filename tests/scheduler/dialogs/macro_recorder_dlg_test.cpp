// The macro manager by control number: opening, recording new and existing macros, play,
// delete, assign and edit, with the End Recording window in between.
#include "tests/scheduler/dialogs/macro_dialog_fixture.h"

namespace tarv::test {
namespace {

using namespace res;
using ui::IDCANCEL;
using ui::IDNO;
using ui::IDOK;
using ui::IDYES;

// Works the macro manager as a user would: runManager opens it and hands its window to a function
// that clicks controls by number, while the fake library, the message boxes and the macro list
// take in the effects. A click that opens another modal window returns only once that window has
// closed. So its script, the answers to message boxes and the library's answers have to be queued
// before the click. The fields below are filled while the End Recording window is up and are
// checked after it has gone.
class MacroManagerTest : public MacroDialogTest {
  protected:
    // An End Recording window that checks what the user sees, then is pressed.
    void endRecordingPressed(std::function<void(ui::DialogWindow&)> whileRecording = {}) {
        // whileRecording is captured by value, as this script runs long after endRecordingPressed
        // has returned.
        thenModal([this, whileRecording](ui::DialogWindow& window) {
            // Lets pending work run first, so the state read below is the settled one.
            loop.pump();
            endRecordingCaption = window.caption();
            // Both windows have to be hidden. The test of manager guards against there being no
            // manager window to ask.
            formHiddenWhileRecording = !formWindow->isVisible() && manager && !manager->isVisible();
            recordingFlagSeen = IsMacroRecording();
            // The default argument is an empty function, and calling that would throw.
            if (whileRecording)
                whileRecording(window);
            // The End Recording window has its button under IDCANCEL, so this click is the normal
            // end of a recording and does not discard it.
            window.click(IDCANCEL);
            return -1;
        });
    }
    // These three keep their values from one run to the next within a test, so a test that expects
    // no End Recording window has to clear the caption first.
    std::string endRecordingCaption;
    bool formHiddenWhileRecording = false;
    bool recordingFlagSeen = false;
};

TEST_F(MacroManagerTest, OpensSortedWithTheFirstMacroOfTheListOrTheNameHandedIn) {
    addMacro("zeta", 1, "last letter");
    addMacro("Alpha", 2, "first letter");
    addMacro("beta", 3);
    // The name handed in is matched without regard to case but as a whole: "BETA" finds beta,
    // while "bet" finds nothing. Without a match the selection goes to zeta, the first macro
    // added, and not to Alpha, the first one shown.
    struct Case {
        const char* handedIn;
        const char* selected;
        const char* comment;
    } cases[] = {{"", "zeta", "last letter"},
                 {"BETA", "beta", ""},
                 {"beta", "beta", ""},
                 {"none", "zeta", "last letter"},
                 {"bet", "zeta", "last letter"}};
    for (const Case& c : cases) {
        runManager(c.handedIn, [&](ui::DialogWindow& w) {
            EXPECT_EQ(w.caption(), "Tarvex Macro Recorder");
            EXPECT_EQ(namesShown(w), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
            // Alpha is shown first but was added second, so item 0 carries index 1. Code that goes
            // from a shown item to its macro has to use this number and not the position.
            EXPECT_EQ(w.itemData(IDC_MACRO_LIST, 0), 1) << "items keep their index in the list";
            EXPECT_EQ(selectedName(w), c.selected) << c.handedIn;
            EXPECT_EQ(w.text(IDC_MACRO_COMMENT), c.comment) << "the selected macro's comment";
            w.click(IDCANCEL);
        });
    }
    // Over its owner, whole on the screen.
    runManager("", [&](ui::DialogWindow& w) {
        ui::Rect frame = w.frame();
        ui::Rect owner = formWindow->frame();
        // One unit of tolerance, because halving odd widths rounds.
        EXPECT_NEAR(frame.x + frame.width / 2, owner.x + owner.width / 2, 1);
        // keptOnScreen gives back the same rectangle only if nothing had to be moved.
        EXPECT_EQ(ui::keptOnScreen(frame, w.screenArea()), frame);
        w.click(IDCANCEL);
    });
    // Opening the manager and looking at macros must not mark the data as changed.
    EXPECT_EQ(data.m_bModified, 0);
}

TEST_F(MacroManagerTest, ChoosingAMacroShowsItsCommentAndNewClearsBoth) {
    addMacro("Login", 1, "types the user name\nand the password");
    addMacro("Backup", 2, "");
    runManager("", [&](ui::DialogWindow& w) {
        // Chosen by its place in the sorted list, where Backup comes before Login. The
        // case-sensitive search finds exactly this spelling.
        w.chooseItem(IDC_MACRO_LIST, w.findItem(IDC_MACRO_LIST, "Login", ui::CaseSensitivity::Sensitive));
        EXPECT_EQ(w.text(IDC_MACRO_COMMENT), "types the user name\nand the password");
        w.click(IDC_MACRO_NEW);
        // New clears the selection as well as the text; otherwise Play or Delete would still act
        // on the macro chosen before.
        EXPECT_EQ(w.currentIndex(IDC_MACRO_LIST), -1);
        EXPECT_EQ(w.text(IDC_MACRO_LIST), "");
        EXPECT_EQ(w.text(IDC_MACRO_COMMENT), "");
        EXPECT_EQ(w.focusedControl(), IDC_MACRO_LIST);
        w.click(IDCANCEL);
    });
}

TEST_F(MacroManagerTest, RecordingANewMacroAppendsItUnderTheNumberTheLibraryChose) {
    addMacro("Existing", 5);
    // The number the library will give the next new macro, unlike the 5 already in the list, so
    // the two cannot be confused.
    fakeLibrary.nextMacro = 12;
    // Has to be queued before Record is clicked, because the click runs the End Recording window
    // to its end.
    endRecordingPressed();
    int result = runManager("", [&](ui::DialogWindow& w) {
        w.setText(IDC_MACRO_LIST, "Morning");
        w.setText(IDC_MACRO_COMMENT, "opens the mail");
        w.click(IDC_MACRO_RECORD);
        // The click has returned, so the recording is over and this is the state the user comes
        // back to.
        EXPECT_TRUE(w.isVisible()) << "shown again after the recording";
        EXPECT_TRUE(formWindow->isVisible());
        EXPECT_EQ(selectedName(w), "Morning");
        w.click(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(endRecordingCaption, "End Recording");
    EXPECT_TRUE(formHiddenWhileRecording) << "the manager and the form stay out of the way";
    EXPECT_TRUE(recordingFlagSeen);
    EXPECT_FALSE(IsMacroRecording());
    ASSERT_EQ(fakeLibrary.commands(), (std::vector<std::uint16_t>{REC_RECORD, REC_STOPRECORD}));
    const RecorderRequest& start = fakeLibrary.calls[0].request;
    // The client number of this fixture's data.
    EXPECT_EQ(start.client, 2);
    EXPECT_EQ(start.macro, 0);
    EXPECT_EQ(start.recordFlags, 1);
    EXPECT_EQ(start.notifyMsg, 0x0464);
    EXPECT_NE(start.notifyWnd, 0);
    // The request to start carried 0 and the one to stop carries 12, the number the library gave
    // back.
    EXPECT_EQ(fakeLibrary.calls[1].request.macro, 12);

    // The new macro is appended behind the existing one, whatever its place in the sorted display.
    ASSERT_EQ(data.m_macros.size(), 2u);
    const CMacro& made = *data.m_macros[1];
    EXPECT_EQ(made.m_strName, "Morning");
    EXPECT_EQ(made.m_strComment, "opens the mail");
    EXPECT_EQ(made.m_nSlot, 12);
    EXPECT_EQ(data.m_bModified, 1);
    EXPECT_EQ(boxes.clipboardText(), "Morning") << "the name is left on the clipboard";
    // The name was new, so there was nothing to ask about overwriting.
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MacroManagerTest, RecordingOverAMacroOfAnyCaseKeepsItsNumberAndReplacesItsComment) {
    addMacro("Macro1", 7, "the old comment");
    // No keeps everything; Yes records into the same number.
    for (int answer : {IDNO, IDCANCEL, IDYES}) {
        fakeLibrary.calls.clear();
        boxes.clearBoxes();
        boxes.answerBox(answer);
        // Only Yes leads on to a recording. After No or Cancel no such window opens, and a queued
        // script would be left for some later one.
        if (answer == IDYES)
            endRecordingPressed();
        runManager("", [&](ui::DialogWindow& w) {
            // Differs from the stored Macro1 in case alone, which is enough to count as the same
            // macro.
            w.setText(IDC_MACRO_LIST, "MACRO1");
            w.setText(IDC_MACRO_COMMENT, "");
            w.click(IDC_MACRO_RECORD);
            w.click(IDCANCEL);
        });
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "This macro already exists. Overwrite?");
        EXPECT_EQ(boxes.boxes()[0].caption, kAppCaption);
        EXPECT_EQ(boxes.boxes()[0].style, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
        if (answer != IDYES) {
            EXPECT_TRUE(fakeLibrary.calls.empty()) << answer;
            EXPECT_EQ(data.m_macros[0]->m_strName, "Macro1") << answer;
            EXPECT_EQ(data.m_macros[0]->m_strComment, "the old comment") << answer;
        }
    }
    // The calls are cleared at the start of each pass, so these are the ones made after Yes.
    ASSERT_EQ(fakeLibrary.commands(), (std::vector<std::uint16_t>{REC_RECORD, REC_STOPRECORD}));
    // Macro 7 is sent and not 0, so the library records into the existing number. Anything that
    // refers to 7 stays valid.
    EXPECT_EQ(fakeLibrary.calls[0].request.macro, 7);
    ASSERT_EQ(data.m_macros.size(), 1u);
    EXPECT_EQ(data.m_macros[0]->m_strName, "MACRO1") << "the name as typed";
    EXPECT_EQ(data.m_macros[0]->m_nSlot, 7);
    EXPECT_EQ(data.m_macros[0]->m_strComment, "") << "replaced even though it was emptied";
}

TEST_F(MacroManagerTest, RecordWithoutANameAsksForOne) {
    runManager("", [&](ui::DialogWindow& w) {
        // The list is empty, so nothing fills in the name, and the check has to stop the recording
        // before the library is called.
        w.click(IDC_MACRO_RECORD);
        w.click(IDCANCEL);
    });
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Enter a macro name.");
    EXPECT_EQ(boxes.boxes()[0].style, ui::MB_OK) << "no icon";
    EXPECT_EQ(boxes.boxes()[0].caption, kAppCaption);
    EXPECT_TRUE(fakeLibrary.calls.empty());
    EXPECT_TRUE(data.m_macros.empty());
}

TEST_F(MacroManagerTest, ARefusedStartStillShowsTheWindowAndLosesNoMacro) {
    addMacro("Kept", 9, "old");
    // Fresh gets its entry although nothing was recorded, with number 0 for "no recording". Kept
    // was to be recorded over, and the refusal must leave it its old number 9.
    struct Case {
        const char* name;
        std::int32_t slotAfter;
    } cases[] = {{"Fresh", 0}, {"Kept", 9}};
    for (const Case& c : cases) {
        fakeLibrary.calls.clear();
        fakeLibrary.answers.push_back({RS_BUSY});
        // Meant for Kept, which exists already. Fresh is a new name at that point and raises no
        // question.
        boxes.answerBox(IDYES);
        endRecordingPressed();
        runManager("", [&](ui::DialogWindow& w) {
            w.setText(IDC_MACRO_LIST, c.name);
            w.click(IDC_MACRO_RECORD);
            w.click(IDCANCEL);
        });
        EXPECT_EQ(endRecordingCaption, "End Recording") << c.name;
        // The refused start had already cleared the flag when the window came up.
        EXPECT_FALSE(recordingFlagSeen) << c.name;
        // Closing the End Recording window asks for a stop, but with the flag clear none is sent.
        EXPECT_EQ(fakeLibrary.commands(), std::vector<std::uint16_t>{REC_RECORD})
            << "no stop: nothing records";
        // Looked up by name, since Fresh was appended behind Kept and the position differs from
        // case to case.
        auto found = std::find_if(data.m_macros.begin(), data.m_macros.end(),
                                  [&](const auto& macro) { return macro->m_strName == c.name; });
        ASSERT_NE(found, data.m_macros.end()) << c.name;
        EXPECT_EQ((*found)->m_nSlot, c.slotAfter) << c.name;
    }
}

TEST_F(MacroManagerTest, OnWaylandRecordSaysFirstWhatItSeesAndWhereItSeesNothingRecordsNothing) {
    const std::string xOnly =
        "On this Wayland desktop a recording sees only the X programs that run through "
        "Xwayland. Keys typed into other windows are not recorded; macros still play into "
        "every window.";
    const std::string nothing =
        "Macros cannot be recorded on this Wayland desktop: no program may see the keys "
        "typed into other programs' windows, and no X display (Xwayland) runs for X "
        "programs.";
    // Each case records twice. The note about X programs is given once and the recording goes
    // ahead both times; the message that nothing can be recorded comes at each attempt, as it is
    // the only answer the user gets.
    struct Case {
        RecordingReach reach;
        std::vector<std::string> boxesOfTwoRecords;
        std::vector<std::uint16_t> commands;
        bool endRecordingShown;
    };
    const Case cases[] = {
        {RecordingReach::Everything, {}, {REC_RECORD, REC_STOPRECORD, REC_RECORD, REC_STOPRECORD}, true},
        {RecordingReach::XProgramsOnly,
         {xOnly},
         {REC_RECORD, REC_STOPRECORD, REC_RECORD, REC_STOPRECORD},
         true},
        {RecordingReach::Nothing, {nothing, nothing}, {}, false},
    };
    for (const Case& c : cases) {
        control.setRecordingReach(c.reach);
        // The names First and Second come back in each case. Left in the list, they would bring up
        // the overwrite question and add boxes that the case does not expect.
        data.m_macros.clear();
        fakeLibrary.calls.clear();
        boxes.clearBoxes();
        // The caption of an earlier case would otherwise look like a window shown in this one.
        endRecordingCaption.clear();
        // Each name gets a manager of its own, so whether the note has been given must be
        // remembered for longer than one manager lives.
        for (const char* name : {"First", "Second"}) {
            if (c.endRecordingShown)
                endRecordingPressed();
            // Where nothing can be recorded, the click returns without an End Recording window,
            // and the manager has to be visible still.
            runManager("", [&](ui::DialogWindow& w) {
                w.setText(IDC_MACRO_LIST, name);
                w.click(IDC_MACRO_RECORD);
                EXPECT_TRUE(w.isVisible());
                w.click(IDCANCEL);
            });
        }
        std::vector<std::string> said;
        for (const auto& box : boxes.boxes()) {
            said.push_back(box.text);
            EXPECT_EQ(box.caption, kAppCaption);
        }
        EXPECT_EQ(said, c.boxesOfTwoRecords) << static_cast<int>(c.reach);
        EXPECT_EQ(fakeLibrary.commands(), c.commands) << static_cast<int>(c.reach);
        EXPECT_EQ(endRecordingCaption.empty(), !c.endRecordingShown) << static_cast<int>(c.reach);
        EXPECT_EQ(data.m_macros.size(), c.endRecordingShown ? 2u : 0u) << "no entry for nothing recorded";
    }
}

// A desktop may give the End Recording window the focus though it asks for none (Wayland
// compositors focus every new window): while the window is new, the focus goes on to the topmost
// window of another program; a focus given it later is the user's and stays.
TEST_F(MacroManagerTest, TheFocusTheNewEndRecordingWindowIsGivenGoesOnToTheUsersProgram) {
    constexpr ProcessId kOwnProcess = 4242;
    constexpr ShellWindow kEndRecording = 700, kUsers = 500, kBehind = 501;
    // Tells the control which windows are the program's own, so that the focus is passed to
    // somebody else's.
    control.setOwnProcess(kOwnProcess);
    // The last two cases sit on either side of the time limit: two polls before it the focus is
    // still passed on, and one poll after it the window keeps it.
    struct Case {
        const char* what;
        // When the desktop moves the focus to the window, counted from its showing; 0: never.
        std::uint32_t takenAtMs;
        std::vector<ShellWindow> broughtForward;
    } cases[] = {
        {"left with the user's program", 0, {}},
        {"taken as it shows", 1, {kUsers}},
        {"taken when it maps late", kPassFocusOnMs - 2 * kStepAsidePollMs, {kUsers}},
        {"taken after it was new", kPassFocusOnMs + kStepAsidePollMs, {}},
    };
    for (const Case& c : cases) {
        // Topmost first: below the End Recording window lies the user's editor and then the
        // terminal. The focus has to go to 500, the nearest foreign window, and not to 501.
        shell.windows() = {{kEndRecording, "/usr/bin/tarvex", {}, false, kOwnProcess},
                           {kUsers, "/usr/bin/xedit", {100, 50}, false, 99},
                           {kBehind, "/usr/bin/xterm", {0, 0}, false, 98}};
        shell.setActiveWindow(kUsers);
        // The shell's list of raised windows grows over all cases, so only the entries after this
        // count belong to the current one.
        const std::size_t before = shell.broughtForward().size();
        endRecordingPressed([&](ui::DialogWindow&) {
            // The timer is started while the End Recording window is open, so its time counts from
            // the showing. Without it the focus stays with the user's program and nothing may be
            // raised.
            if (c.takenAtMs != 0)
                loop.startTimer(c.takenAtMs, TimerMode::SingleShot,
                                [this] { shell.setActiveWindow(kEndRecording); });
            // Twice the limit, so the late case has its focus change and enough polls after it to
            // show that none reacts.
            loop.advance(2 * kPassFocusOnMs);
        });
        runManager("", [&](ui::DialogWindow& w) {
            w.setText(IDC_MACRO_LIST, "Keys");
            w.click(IDC_MACRO_RECORD);
            w.click(IDCANCEL);
        });
        const std::vector<ShellWindow> forward(shell.broughtForward().begin() +
                                                   static_cast<std::ptrdiff_t>(before),
                                               shell.broughtForward().end());
        EXPECT_EQ(forward, c.broughtForward) << c.what;
        // Ended, the window hands nothing on any more.
        shell.setActiveWindow(kEndRecording);
        // A poll left running after the window closed would see it active and raise the user's
        // window once more.
        loop.advance(kPassFocusOnMs);
        EXPECT_EQ(shell.broughtForward().size(), before + c.broughtForward.size()) << c.what;
    }
}

TEST_F(MacroManagerTest, PlayHidesTheWindowsUntilThePlaybackEnds) {
    addMacro("Typing", 4);
    runManager("", [&](ui::DialogWindow& w) {
        // The loop is not advanced before the checks: the active window is already another
        // program's, so there is no focus change to wait for and the request goes out within the
        // click.
        w.click(IDC_MACRO_PLAY);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(formWindow->isVisible());
        // Play has returned, but the playback goes on in the library. The windows stay hidden
        // until its notification comes.
        EXPECT_TRUE(IsMacroPlaying());
        ASSERT_EQ(fakeLibrary.commands(), std::vector<std::uint16_t>{REC_PLAY});
        const RecorderRequest& play = fakeLibrary.calls[0].request;
        EXPECT_EQ(play.macro, 4);
        EXPECT_EQ(play.offsetX, 100) << "the active window's client origin";
        EXPECT_EQ(play.offsetY, 50);
        EXPECT_EQ(play.notifyWnd, w.hwnd());

        // The message is posted and not handled on the spot; the pump below delivers it. It is the
        // library's word that the playback is over.
        postMessage(w.hwnd(), WM_RECORDER_NOTIFY, 0, RS_OK);
        loop.pump();
        EXPECT_TRUE(w.isVisible()) << "the end of the playback brings both back";
        EXPECT_TRUE(formWindow->isVisible());
        EXPECT_FALSE(IsMacroPlaying());
        w.click(IDCANCEL);
    });
}

// The manager is the active window when Play is pressed; the window manager hands the focus on
// only after it and the form have gone, so the macro waits for that to pick its window.
TEST_F(MacroManagerTest, PlayGoesToTheWindowTheFocusGoesToOnceTheManagerHides) {
    constexpr ProcessId kOwnProcess = 4242;
    // kGoing is not put in the shell's list of windows, so as the active window it belongs to no
    // known program and the wait goes on past it. kNone is the state in which no window is active.
    constexpr ShellWindow kManager = 600, kForm = 601, kGoing = 602, kUsers = 500, kNone = 0;
    control.setOwnProcess(kOwnProcess);
    // Each insert goes to the front, so the manager put in second ends up on top, with the form
    // below it and the fixture's own windows below both.
    shell.windows().insert(shell.windows().begin(), {kForm, "/usr/bin/tarvex", {7, 8}, false, kOwnProcess});
    shell.windows().insert(shell.windows().begin(),
                           {kManager, "/usr/bin/tarvex", {3, 4}, false, kOwnProcess});
    addMacro("Typing", 4);
    struct Move {
        std::uint32_t atMs;
        ShellWindow to;
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
        // No request may go out before notBeforeMs, and exactly one must be out by byMs. In the
        // first case the user's program gets the focus at 90 ms, and the next poll, at 100 ms at
        // the latest, sends the macro.
        std::uint32_t notBeforeMs;
        std::uint32_t byMs;
        // The client origin of the window that gets the keys. {100, 50} is the user's window. {0,
        // 0} is the last case, where the focus was handed on and lost again: after a second full
        // wait the macro plays all the same, with no window to take an offset from.
        ScreenPoint offset;
    } cases[] = {
        {"through the form to the user's program", {{30, kForm}, {90, kUsers}}, 90, 100, {100, 50}},
        {"past a window that is going",
         {{30, kGoing}, {kStepAsideWaitMs - 30, kUsers}},
         kStepAsideWaitMs - 30,
         kStepAsideWaitMs,
         {100, 50}},
        // Where the focus reaches no other program, the topmost one is handed it, once.
        {"to nothing, then handed on",
         {{30, kNone}},
         kStepAsideWaitMs + kStepAsidePollMs,
         kStepAsideWaitMs + kStepAsidePollMs,
         {100, 50}},
        {"kept by the manager, then handed on",
         {{kStepAsideWaitMs + 30, kUsers}},
         kStepAsideWaitMs + kStepAsidePollMs,
         kStepAsideWaitMs + kStepAsidePollMs,
         {100, 50}},
        {"handed on and lost again",
         {{30, kNone}, {kStepAsideWaitMs + 10, kNone}},
         2 * kStepAsideWaitMs,
         2 * kStepAsideWaitMs,
         {0, 0}},
    };
    for (const Case& c : cases) {
        fakeLibrary.calls.clear();
        // Each case starts as the user leaves it, with the manager active at the moment Play is
        // pressed.
        shell.setActiveWindow(kManager);
        runManager("", [&](ui::DialogWindow& w) {
            for (const Move& move : c.moves) {
                // The target is copied into the lambda because move is gone by the time the timer
                // fires.
                loop.startTimer(move.atMs, TimerMode::SingleShot,
                                [this, to = move.to] { shell.setActiveWindow(to); });
            }
            w.click(IDC_MACRO_PLAY);
            // One millisecond short of the earliest time allowed. With the advance below it comes
            // to byMs exactly: 89 and then 11 make 100 in the first case.
            loop.advance(c.notBeforeMs - 1);
            EXPECT_TRUE(fakeLibrary.calls.empty()) << c.what;
            EXPECT_FALSE(w.isVisible()) << c.what;
            loop.advance(c.byMs - c.notBeforeMs + 1);
            ASSERT_EQ(fakeLibrary.commands(), std::vector<std::uint16_t>{REC_PLAY}) << c.what;
            const RecorderRequest& play = fakeLibrary.calls[0].request;
            EXPECT_EQ((ScreenPoint{play.offsetX, play.offsetY}), c.offset) << c.what;
            EXPECT_TRUE(IsMacroPlaying()) << c.what;
            EXPECT_FALSE(w.isVisible()) << c.what << ": hidden until the playback ends";
            // Ends the playback. Without it the manager would stay hidden and the playing flag
            // would make the next case's Play be refused.
            postMessage(w.hwnd(), WM_RECORDER_NOTIFY, 0, RS_OK);
            loop.pump();
            EXPECT_TRUE(w.isVisible()) << c.what;
            // Long enough for a poll that was not stopped to send the macro a second time.
            loop.advance(2 * kStepAsideWaitMs);
            EXPECT_EQ(fakeLibrary.calls.size(), 1u) << c.what << ": one request for one Play";
            w.click(IDCANCEL);
        });
    }

    // A macro carried out at once after the wait brings the windows straight back.
    fakeLibrary.calls.clear();
    fakeLibrary.answers.push_back({RS_OK, 0, 1});
    shell.setActiveWindow(kManager);
    runManager("", [&](ui::DialogWindow& w) {
        // The focus moves at 50 ms and the loop runs to 60, which leaves room for the poll that
        // sees it.
        loop.startTimer(50, TimerMode::SingleShot, [this] { shell.setActiveWindow(kUsers); });
        w.click(IDC_MACRO_PLAY);
        // The windows hide at the click already, before it is known what kind of macro this is.
        // They have to, as the focus would not move on otherwise.
        EXPECT_FALSE(formWindow->isVisible());
        loop.advance(60);
        EXPECT_EQ(fakeLibrary.calls.size(), 1u);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(formWindow->isVisible());
        EXPECT_FALSE(IsMacroPlaying());
        w.click(IDCANCEL);
    });
}

TEST_F(MacroManagerTest, PlayOfAMacroCarriedOutAtOnceBringsTheWindowsBackAtOnce) {
    addMacro("List", 6);
    // The kinds that are complete when the library answers. No notification is waited for after
    // them, so the windows have to come back within the click.
    for (std::uint16_t kind : {1, 2, 3, 5}) {
        fakeLibrary.answers.push_back({RS_OK, 0, kind});
        runManager("", [&](ui::DialogWindow& w) {
            w.click(IDC_MACRO_PLAY);
            EXPECT_TRUE(w.isVisible()) << kind;
            EXPECT_TRUE(formWindow->isVisible()) << kind;
            EXPECT_FALSE(IsMacroPlaying()) << kind;
            w.click(IDCANCEL);
        });
    }
    // A refused play, and a macro with no recording (number 0), come straight back too.
    fakeLibrary.answers.push_back({RS_NOSLOT});
    addMacro("Empty", 0);
    for (const char* name : {"List", "Empty"}) {
        runManager(name, [&](ui::DialogWindow& w) {
            w.click(IDC_MACRO_PLAY);
            EXPECT_TRUE(w.isVisible()) << name;
            EXPECT_FALSE(IsMacroPlaying()) << name;
            w.click(IDCANCEL);
        });
    }
    // Four requests from the kinds above and one from the refused List.
    EXPECT_EQ(fakeLibrary.commands().size(), 5u) << "nothing is sent for number 0";
}

TEST_F(MacroManagerTest, PlayEditAndAssignWantASelection) {
    for (int id : {IDC_MACRO_PLAY, IDC_MACRO_EDIT, IDC_MACRO_ASSIGN}) {
        boxes.clearBoxes();
        // No macro has been added, so the manager opens with nothing selected.
        runManager("", [&](ui::DialogWindow& w) {
            w.click(id);
            w.click(IDCANCEL);
        });
        ASSERT_EQ(boxes.boxes().size(), 1u) << id;
        EXPECT_EQ(boxes.boxes()[0].text, "No macro selected.");
        EXPECT_EQ(boxes.boxes()[0].style, ui::MB_OK | ui::MB_ICONSTOP);
        EXPECT_EQ(boxes.boxes()[0].caption, kAppCaption);
    }
    boxes.clearBoxes();
    runManager("", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_DELETE);
        w.click(IDCANCEL);
    });
    EXPECT_TRUE(boxes.boxes().empty()) << "Delete without a selection does nothing";
    EXPECT_TRUE(fakeLibrary.calls.empty());
}

TEST_F(MacroManagerTest, AssignHandsBackTheSelectedName) {
    addMacro("Report", 3);
    addMacro("Mail", 4);
    // The name handed in only chooses the selection, and the result IDOK is what tells the caller
    // that a macro was assigned.
    EXPECT_EQ(runManager("report", [&](ui::DialogWindow& w) { w.click(IDC_MACRO_ASSIGN); }), IDOK);
    EXPECT_EQ(assignedName, "Report") << "the list's spelling, not the one handed in";
    EXPECT_EQ(runManager("", [&](ui::DialogWindow& w) { w.click(IDCANCEL); }), IDCANCEL);
}

TEST_F(MacroManagerTest, DeletingTheLastMacroLeavesAnEmptyList) {
    addMacro("Only", 8);
    // Taken in order, one for each Delete: the first is turned down and the second goes through.
    boxes.answerBoxes({IDNO, IDYES});
    runManager("", [&](ui::DialogWindow& w) {
        // Typed text that belongs to no other macro. With the list empty it has to go too, and not
        // stay behind as the comment of nothing.
        w.setText(IDC_MACRO_COMMENT, "left as it is");
        w.click(IDC_MACRO_DELETE);
        EXPECT_EQ(data.m_macros.size(), 1u) << "No keeps it";
        w.click(IDC_MACRO_DELETE);
        EXPECT_EQ(w.itemCount(IDC_MACRO_LIST), 0);
        EXPECT_EQ(w.currentIndex(IDC_MACRO_LIST), -1);
        EXPECT_EQ(w.text(IDC_MACRO_COMMENT), "") << "no macro, no comment";
        w.click(IDCANCEL);
    });
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, "Are you sure you want to delete \"Only\"?");
    EXPECT_EQ(boxes.boxes()[0].style, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    EXPECT_TRUE(data.m_macros.empty());
    // Client 2 and macro 8: the recording is released in the library as well, and once only,
    // although Delete was pressed twice.
    EXPECT_EQ(fakeLibrary.freed, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{2, 8}}));
    EXPECT_EQ(data.m_bModified, 1);
}

TEST_F(MacroManagerTest, DeleteRefillsSelectingTheFirstMacroInListOrder) {
    addMacro("b", 1, "second");
    addMacro("c", 2, "third");
    addMacro("a", 3);
    boxes.answerBox(IDYES);
    // Opens on c, the middle one in list order, so that removing it moves the macro behind it.
    runManager("c", [&](ui::DialogWindow& w) {
        EXPECT_EQ(w.text(IDC_MACRO_COMMENT), "third");
        w.click(IDC_MACRO_DELETE);
        EXPECT_EQ(namesShown(w), (std::vector<std::string>{"a", "b"}));
        // The macros left are b and then a in list order, so b is selected although a is shown
        // first.
        EXPECT_EQ(selectedName(w), "b");
        EXPECT_EQ(w.text(IDC_MACRO_COMMENT), "second") << "the name and the comment agree";
        // Macro a had index 2 and moved up to 1 when c was removed. An item that kept the old 2
        // would point past the end of the list.
        EXPECT_EQ(w.itemData(IDC_MACRO_LIST, 0), 1) << "indices of the list as it is now";
        w.click(IDCANCEL);
    });
    EXPECT_EQ(fakeLibrary.freed.back().second, 2);
}

TEST_F(MacroManagerTest, EditSwapsInTheEditorsNumberAndFreesTheOldMacro) {
    // More than 16 bits on purpose: the library is asked for macro 5, the low word of 0x10005.
    addMacro("Fill", 0x10005);
    fakeLibrary.text = MacroText{"abc", false};
    // Each Save makes a new macro in the library, so the two clicks below yield 30 and 31.
    fakeLibrary.nextMacro = 30;
    thenModal([&](ui::DialogWindow& editor) {
        editor.setText(IDC_EDIT_TEXT, "abd");
        editor.click(IDC_EDIT_SAVE);
        editor.click(IDC_EDIT_SAVE);
        return ui::IDOK;
    });
    runManager("", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_EDIT);
        w.click(IDCANCEL);
    });
    EXPECT_EQ(fakeLibrary.textRequests, std::vector<std::uint16_t>{5}) << "the low word of the number";
    EXPECT_EQ(data.m_macros[0]->m_nSlot, 31) << "the second Save's macro";
    // Pairs of client and macro number, in the order freed. The original 5 goes last, so it still
    // exists for as long as the editor is open.
    EXPECT_EQ(fakeLibrary.freed, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{2, 30}, {2, 5}}))
        << "the first Save's macro when the second replaced it, the old one when the editor closed";
    EXPECT_EQ(data.m_bModified, 1);

    // Closed without saving: nothing changes and nothing is freed.
    data.m_bModified = 0;
    fakeLibrary.freed.clear();
    // The editor ends with IDOK here as well, so it is the missing Save, and not the result, that
    // must decide whether the number is swapped.
    thenModal([](ui::DialogWindow&) { return ui::IDOK; });
    runManager("", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_EDIT);
        w.click(IDCANCEL);
    });
    EXPECT_EQ(data.m_macros[0]->m_nSlot, 31);
    EXPECT_TRUE(fakeLibrary.freed.empty());
    EXPECT_EQ(data.m_bModified, 0);
}

TEST_F(MacroManagerTest, TheRecordingNotificationClearsTheFlag) {
    runManager("", [&](ui::DialogWindow& w) {
        // Set directly and not through startRecording, so only the notification can be what clears
        // it.
        setMacroRecording(true);
        postMessage(w.hwnd(), WM_RECORDER_NOTIFY, 12, RS_OK);
        loop.pump();
        EXPECT_FALSE(IsMacroRecording());
        EXPECT_TRUE(w.isVisible());
        w.click(IDCANCEL);
    });
}

} // namespace
} // namespace tarv::test
