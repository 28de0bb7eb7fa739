// Playback on the fake input port: timing at each speed, offsets, pauses, the pause prompt,
// passes and the end of a playback.
#include "tests/recorder/hooks/hook_fixture.h"

namespace tarv::test {
namespace {

// Starts macros with REC_PLAY, moves virtual time on and reads back what the port was asked to
// inject and what the windows were told. Injections and messages add up over a test, so one that
// plays twice clears the captures or counts both.
class PlaybackTest : public HookTest {
  public:
    // Just the macro number is set here; speed, repeat, offsets and flags stay as the fixture or
    // the test left them.
    RecorderStatus play(std::uint16_t macro) {
        request.macro = macro;
        return command(REC_PLAY);
    }
    // Runs virtual time until the playback has nothing left to do.
    void runOut(std::uint32_t ms = 60000) { loop.advance(ms); }
    // Pass the tick read before the play as start, so that results do not depend on where the
    // fixture sets the clock.
    std::vector<std::uint32_t> injectedOffsets(std::uint32_t start) const {
        std::vector<std::uint32_t> offsets;
        for (const auto& injection : input.injections())
            offsets.push_back(injection.tick - start);
        return offsets;
    }
    // The end of a playback is posted, so the loop is pumped before the messages are counted.
    std::vector<Received> notifications() {
        loop.pump();
        return notifyWindow.only(WM_RECORDER_NOTIFY);
    }
    // Leaves out mouse and null events. A press and its release each add an entry, so one struck A
    // reads A, A.
    std::vector<std::uint8_t> injectedKeys() const {
        std::vector<std::uint8_t> keys;
        for (const auto& injection : input.injections()) {
            if (isKeyMessage(injection.event.message))
                keys.push_back(static_cast<std::uint8_t>(injection.event.paramL));
        }
        return keys;
    }
};

TEST_F(PlaybackTest, RecordsAreHandedOutAtTheirScaledTimes) {
    struct Case {
        std::uint16_t speed;
        std::vector<std::uint32_t> times;
        std::vector<std::uint32_t> expected;
    };
    // A record falls due at about time * 100 / speed after the pass starts: 1000 gives 500 at
    // speed 200 and 2000 at 50. Time 0 becomes 1 unless the speed is 0, which plays without any
    // wait. At 70 and 7 the results, 999 and 9999, lie one below the exact 1000 and 10000, so a
    // change to exact arithmetic would break them.
    const Case cases[] = {
        {100, {0, 1000, 2000}, {1, 1000, 2000}},
        {200, {0, 1000, 2000}, {1, 500, 1000}},
        {50, {0, 1000, 2000}, {1, 2000, 4000}},
        {0, {0, 1000, 2000}, {0, 0, 0}},
        {70, {0, 700}, {1, 999}},
        {7, {0, 700}, {1, 9999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        std::vector<MacroRecord> records;
        for (std::uint32_t time : c.times)
            records.push_back(keyRecord(WM_KEYDOWN, 'A', time));
        const std::uint16_t macro = storeMacro(records);
        input.clearCaptures();
        request.speed = c.speed;
        const std::uint32_t start = loop.clock().tickCount();
        EXPECT_EQ(play(macro), RS_OK);
        runOut();
        EXPECT_EQ(injectedOffsets(start), c.expected);
        for (const auto& injection : input.injections())
            EXPECT_EQ(+injection.event.time, injection.tick) << "the event carries its due tick";
        EXPECT_FALSE(context.playback().hookInstalled());
        FREEMACRO(client, macro);
    }
    EXPECT_EQ(rec::scaledTime(700, 70), 999u);
    EXPECT_EQ(rec::scaledTime(700, 7), 9999u);
    EXPECT_EQ(notifications().size(), std::size(cases));
}

TEST_F(PlaybackTest, MouseRecordsAreShiftedByTheOffsetUnlessAskedNot) {
    // Three records at time 0 and speed 0: the press moves from 100, 100 to 110, 120, the double
    // click keeps its point, and the key record is untouched because its paramL is a key code.
    const std::uint16_t macro = storeMacro({MacroRecord{WM_LBUTTONDOWN, 100, 100, 0},
                                            MacroRecord{0x0203, 100, 100, 0}, // a double click
                                            keyRecord(WM_KEYDOWN, 'A', 0)});
    request.speed = 0;
    request.offsetX = 10;
    request.offsetY = 20;
    play(macro);
    runOut();
    ASSERT_EQ(input.injections().size(), 3u);
    EXPECT_EQ(+input.injections()[0].event.paramL, 110);
    EXPECT_EQ(+input.injections()[0].event.paramH, 120);
    EXPECT_EQ(+input.injections()[1].event.paramL, 100);
    EXPECT_EQ(+input.injections()[2].event.paramL, 'A');

    input.clearCaptures();
    request.noOffset = 1;
    play(macro);
    runOut();
    EXPECT_EQ(+input.injections()[0].event.paramL, 100);
}

TEST_F(PlaybackTest, TimedPauseWaitsForTimePauseDoneAndRestartsThePassClock) {
    const std::uint16_t macro =
        storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), MacroRecord{WM_RECORDER_TIMEDPAUSE, 5, 5, 100},
                    keyRecord(WM_KEYUP, 'A', 300)});
    TIMEPAUSEDONE(); // none pending: nothing happens
    play(macro);
    runOut(1000);
    ASSERT_EQ(input.injections().size(), 2u);
    EXPECT_EQ(+input.injections()[1].event.message, 0) << "the pause record goes out as a null event";
    loop.pump();
    auto pauses = mainWindow.only(WM_RECORDER_TIMEDPAUSE);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].wParam, 5u);
    // The pause does not run out by itself: ten more seconds bring no event and no notification
    // until TIMEPAUSEDONE.
    runOut(10000);
    EXPECT_EQ(input.injections().size(), 2u);
    EXPECT_TRUE(notifications().empty());

    // The pass clock starts again here, so the release recorded at 300 comes 300 after the resume
    // and not the 200 that lay between it and the pause record.
    const std::uint32_t resume = loop.clock().tickCount();
    TIMEPAUSEDONE();
    runOut(1000);
    ASSERT_EQ(input.injections().size(), 3u);
    EXPECT_EQ(input.injections()[2].tick - resume, 300u) << "the full scaled time from the resume";
    EXPECT_EQ(notifications().size(), 1u);
    TIMEPAUSEDONE();
    runOut();
    EXPECT_EQ(input.injections().size(), 3u);
}

TEST_F(PlaybackTest, UserPauseLetsOtherKeysThroughAndResumesOnEnter) {
    // The pause begins once the 0x13 press and release have both gone out, provided that records
    // follow them; here B does.
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 0x13, 0), keyRecord(WM_KEYUP, 0x13, 10),
                                            keyRecord(WM_KEYDOWN, 'B', 20), keyRecord(WM_KEYUP, 'B', 30)});
    play(macro);
    runOut(1000);
    EXPECT_EQ(input.injections().size(), 2u);
    EXPECT_TRUE(context.playback().userPauseActive());
    EXPECT_TRUE(input.grabbedKeys().count(VK_RETURN));
    auto states = notifyWindow.only(WM_RECORDER_PAUSESTATE);
    ASSERT_EQ(states.size(), 1u);
    // The start of the pause is announced with a text and its end with lParam 0, which is how the
    // client can tell the two messages apart.
    EXPECT_EQ(states[0].pauseText, " p.P ");

    // Clears the counts so that just the keys typed during the pause and the events after it
    // remain.
    input.clearCaptures();
    input.keyDown('X');
    input.keyUp('X');
    input.keyDown(VK_RETURN);
    EXPECT_TRUE(context.playback().userPauseActive()) << "the press is swallowed and waits for its release";
    input.keyUp(VK_RETURN);
    EXPECT_FALSE(context.playback().userPauseActive());
    EXPECT_TRUE(input.grabbedKeys().empty());
    ASSERT_EQ(input.applicationInput().size(), 2u) << "X reaches the application, Enter does not";
    EXPECT_EQ(input.applicationInput()[0].paramL & 0xFF, 'X');
    states = notifyWindow.only(WM_RECORDER_PAUSESTATE);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].lParam, 0);

    runOut(1000);
    EXPECT_EQ(injectedKeys(), (std::vector<std::uint8_t>{'B', 'B'}));
    EXPECT_EQ(notifications().size(), 1u);
}

TEST_F(PlaybackTest, PauseRecordsInTheLastPositionPlayAsOrdinaryEvents) {
    // Nothing follows the pair, so there is no pause to wait in and the playback ends.
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 0x13, 0), keyRecord(WM_KEYUP, 0x13, 10)});
    play(macro);
    runOut();
    EXPECT_FALSE(context.playback().userPauseActive());
    EXPECT_EQ(input.injections().size(), 2u);
    EXPECT_EQ(notifications().size(), 1u);
}

TEST_F(PlaybackTest, CtrlBreakAsksAndYesContinues) {
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), keyRecord(WM_KEYUP, 'A', 100),
                                            keyRecord(WM_KEYDOWN, 'B', 200), keyRecord(WM_KEYUP, 'B', 300)});
    boxes.answerBox(ui::IDYES);
    play(macro);
    runOut(50);
    // Pressed at 50, but the hook notices it when it hands out the record due at 100, so the
    // prompt comes after the second event.
    input.ctrlBreak();
    runOut(200);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const ui::MessageBox& box = boxes.boxes()[0];
    EXPECT_EQ(box.text, "Playing paused, continue playing ?");
    EXPECT_EQ(box.caption, "Macro Playing");
    EXPECT_EQ(box.style, ui::MB_YESNO | ui::MB_DEFBUTTON2 | ui::MB_ICONEXCLAMATION | ui::MB_SYSTEMMODAL);
    EXPECT_EQ(input.beeps(), std::vector<int>{0});
    const std::uint32_t resume = input.injections()[1].tick; // the prompt came after record 1
    runOut();
    EXPECT_EQ(injectedKeys(), (std::vector<std::uint8_t>{'A', 'A', 'B', 'B'}));
    // With the resume at 100, B goes down at 300 instead of 200.
    EXPECT_EQ(input.injections()[2].tick - resume, 200u) << "the pass counts from the resume";
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].lParam, RS_OK);
}

TEST_F(PlaybackTest, CtrlBreakAnsweredNoEndsWithCancelledAndNoStoppedBox) {
    const std::uint16_t macro = storeMacro(
        {keyRecord(WM_KEYDOWN, 'A', 0), keyRecord(WM_KEYUP, 'A', 100), keyRecord(WM_KEYDOWN, 'B', 200)});
    boxes.answerBox(ui::IDNO);
    request.showStopped = 1;
    // The No drops the B record and the two passes still to come, and the stopped box stays away
    // although showStopped is set.
    request.repeat = 3;
    play(macro);
    runOut(50);
    input.ctrlBreak();
    runOut();
    EXPECT_EQ(boxes.boxTexts(), std::vector<std::string>{"Playing paused, continue playing ?"});
    EXPECT_EQ(injectedKeys(), (std::vector<std::uint8_t>{'A', 'A'}));
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam, 0u);
    EXPECT_EQ(seen[0].lParam, RS_CANCELLED);
    EXPECT_FALSE(context.playback().hookInstalled());
    EXPECT_EQ(rec::recorderState().latestCommand, REC_ENDPLAY);
}

TEST_F(PlaybackTest, RepeatPlaysEachPassAndNotifiesOnce) {
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), keyRecord(WM_KEYUP, 'A', 10)});
    request.repeat = 3;
    play(macro);
    runOut();
    // Two records in three passes make six events, but the client is told once, after the last
    // pass.
    EXPECT_EQ(input.injections().size(), 6u);
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam, 0u);
    EXPECT_EQ(seen[0].lParam, RS_OK);
    EXPECT_EQ(rec::recorderState().latestCommand, REC_ENDPLAY);
}

TEST_F(PlaybackTest, StoppedBoxComesAfterTheLastPassAndBeforeTheNotification) {
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A', 0)});
    request.showStopped = 1;
    request.repeat = 2;
    // 99 is a count this test cannot reach; if the box did not open, the check for 0 would fail
    // instead of passing by accident.
    std::size_t notifiedAtBox = 99;
    boxes.onBox([&](const ui::MessageBox&) {
        // Pumps inside the box so that a notification already posted would be counted.
        loop.pump();
        notifiedAtBox = notifyWindow.only(WM_RECORDER_NOTIFY).size();
        return ui::IDOK;
    });
    play(macro);
    runOut();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Macro has stopped playing.");
    EXPECT_EQ(boxes.boxes()[0].caption, "QuorlCB");
    EXPECT_EQ(boxes.boxes()[0].style, ui::MB_OK | ui::MB_ICONEXCLAMATION | ui::MB_SYSTEMMODAL);
    EXPECT_EQ(notifiedAtBox, 0u);
    EXPECT_EQ(notifications().size(), 1u);
    EXPECT_EQ(input.injections().size(), 2u);
}

TEST_F(PlaybackTest, EndPlayWithAnArgumentEndsEveryPassAtOnce) {
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), keyRecord(WM_KEYUP, 'A', 1000)});
    request.repeat = 3;
    request.showStopped = 1;
    play(macro);
    runOut(100);
    // At 100 the release due at 1000 and two more passes are outstanding; argument 1 drops them,
    // shows no stopped box and reports RS_OK, not RS_CANCELLED.
    EXPECT_EQ(command(REC_ENDPLAY, 1), RS_OK);
    EXPECT_FALSE(context.playback().hookInstalled());
    runOut();
    EXPECT_EQ(input.injections().size(), 1u);
    EXPECT_TRUE(boxes.boxes().empty());
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].lParam, RS_OK);
}

TEST_F(PlaybackTest, RefusalsAndEmptyMacros) {
    request.repeat = 0;
    // No macro is stored yet, so RS_NOREPEAT shows that the repeat count is checked before the
    // slot.
    EXPECT_EQ(play(1), RS_NOREPEAT);
    request.repeat = 1;
    EXPECT_EQ(play(5), RS_NOSLOT);
    const std::uint16_t empty = storeMacro({});
    EXPECT_EQ(play(empty), RS_EMPTY);
    EXPECT_FALSE(context.playback().hookInstalled());
    EXPECT_FALSE(context.playback().isPlaying());
    EXPECT_TRUE(notifications().empty());
}

TEST_F(PlaybackTest, CtrlBreakAsAPauseBeginsDoesNotResumeBeforeThePauseEnds) {
    const std::uint16_t macro =
        storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), MacroRecord{WM_RECORDER_TIMEDPAUSE, 2, 2, 100},
                    keyRecord(WM_KEYUP, 'A', 200)});
    boxes.answerBox(ui::IDYES);
    play(macro);
    runOut(50);
    input.ctrlBreak(); // read by the hook when the pause record is played
    runOut(5000);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(input.injections().size(), 2u) << "Yes does not cut the timed pause short";
    // The hook is out during a timed pause, and the Yes must not put it back; TIMEPAUSEDONE is
    // what resumes.
    EXPECT_FALSE(context.playback().hookInstalled());
    TIMEPAUSEDONE();
    runOut();
    EXPECT_EQ(input.injections().size(), 3u);
    EXPECT_EQ(notifications().size(), 1u);
}

TEST_F(PlaybackTest, APlaybackEndedInAPauseAfterYesLeavesTheNextOnItsOwnClock) {
    const std::uint16_t paused =
        storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), MacroRecord{WM_RECORDER_TIMEDPAUSE, 2, 2, 100},
                    keyRecord(WM_KEYUP, 'A', 200)});
    boxes.answerBox(ui::IDYES);
    play(paused);
    runOut(50);
    input.ctrlBreak();
    runOut(5000);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // Ends the playback inside the pause, with the prompt already answered. A resume time left
    // over from it would move the next playback's events away from 1 and 1000.
    command(REC_ENDPLAY, 1);

    runOut(5000);
    const std::uint16_t next = storeMacro({keyRecord(WM_KEYDOWN, 'B', 0), keyRecord(WM_KEYUP, 'B', 1000)});
    input.clearCaptures();
    const std::uint32_t start = loop.clock().tickCount();
    play(next);
    runOut();
    EXPECT_EQ(injectedOffsets(start), (std::vector<std::uint32_t>{1, 1000}));
}

TEST_F(PlaybackTest, EndOfASystemModalBoxEndsThePlayback) {
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), keyRecord(WM_KEYUP, 'A', 1000)});
    request.repeat = 2;
    play(macro);
    runOut(100);
    input.beginSystemModal();
    input.endSystemModal();
    // The playback ends at once and for good: the second pass is dropped and the client gets
    // RS_SYSMODAL.
    EXPECT_FALSE(context.playback().hookInstalled());
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].lParam, RS_SYSMODAL);
}

TEST_F(PlaybackTest, ANextPassWhoseMacroIsGoneStillNotifies) {
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), keyRecord(WM_KEYUP, 'A', 100)});
    request.repeat = 2;
    play(macro);
    runOut(50);
    // The client must not free a playing macro; if it does, the playback still ends cleanly.
    XHandle handle = rec::macroStore().slot(client - 1, macro - 1);
    // Client and macro numbers start at 1 and slots at 0, hence the subtraction. The slot is
    // emptied during the first pass, so the next one has no macro to play.
    rec::macroStore().setSlot(client - 1, macro - 1, 0);
    runOut();
    // With the slot emptied the store no longer refers to this block, so the test frees it, after
    // the playback is over.
    XGLOBALFREE(handle);
    EXPECT_EQ(notifications().size(), 1u);
    EXPECT_FALSE(context.playback().isPlaying());
}

TEST_F(PlaybackTest, ShutdownDuringAUserPauseReleasesEnter) {
    const std::uint16_t macro = storeMacro(
        {keyRecord(WM_KEYDOWN, 0x13, 0), keyRecord(WM_KEYUP, 0x13, 10), keyRecord(WM_KEYDOWN, 'B', 20)});
    play(macro);
    runOut(1000);
    ASSERT_TRUE(context.playback().userPauseActive());
    // Shutdown has to give Enter back; otherwise the grab would outlive the pause and the key
    // would not reach the application.
    EXPECT_EQ(SHUTDOWNRECORDER(), 1);
    EXPECT_FALSE(context.playback().userPauseActive());
    EXPECT_TRUE(input.grabbedKeys().empty());
    input.clearCaptures();
    input.keyDown(VK_RETURN);
    input.keyUp(VK_RETURN);
    EXPECT_EQ(input.applicationInput().size(), 2u);
    runOut();
    EXPECT_TRUE(input.injections().empty()) << "Enter no longer resumes anything";
}

} // namespace
} // namespace tarv::test
