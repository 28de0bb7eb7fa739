// Recording on the fake input port: what the journal-record hook keeps, how the stop trims
// and stores it, and how the client hears of it.
#include "tests/recorder/hooks/hook_fixture.h"

namespace tarv::test {
namespace {

using Expected = std::vector<std::pair<std::uint16_t, std::uint8_t>>; // message, virtual key

// Wraps the start and stop commands and the fake user's input. Each input step moves the virtual
// clock on by 10, so the recorded times can be predicted exactly.
class RecordingTest : public HookTest {
  public:
    // Macro 0 leaves the choice of slot to the recorder, which writes the number it took back into
    // the request. The request keeps that number for the stop.
    std::uint16_t start(std::uint16_t flags) {
        request.macro = 0;
        request.recordFlags = flags;
        EXPECT_EQ(command(REC_RECORD), RS_OK);
        return request.macro;
    }
    RecorderStatus stop(bool discard = false, bool trimClick = false) {
        // Both options are set on each stop, so a choice made for one recording cannot leak into
        // the next.
        request.discard = discard;
        request.trimClick = trimClick;
        return command(REC_STOPRECORD);
    }
    void tap(std::uint8_t vk) {
        input.keyDown(vk);
        loop.advance(10);
        input.keyUp(vk);
        loop.advance(10);
    }
    void mouse(std::uint16_t message, std::uint16_t x = 50, std::uint16_t y = 60) {
        input.userInput(EventMsg{message, x, y, 0});
        loop.advance(10);
    }
    // Compares messages in order, and the virtual key only for key messages, where it is the low
    // byte of paramL. For mouse records the second value of a pair is ignored, so the tables put 0
    // there.
    void expectRecords(std::uint16_t macro, const Expected& expected) {
        std::vector<MacroRecord> records = macroRecords(macro);
        ASSERT_EQ(records.size(), expected.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(+records[i].message, expected[i].first) << i;
            if (isKeyMessage(records[i].message)) {
                EXPECT_EQ(records[i].paramL & 0xFF, expected[i].second) << i;
            }
        }
    }
    std::vector<Received> notifications() {
        // Notifications are posted, so they arrive only once the loop has been pumped.
        loop.pump();
        return notifyWindow.only(WM_RECORDER_NOTIFY);
    }
};

TEST_F(RecordingTest, CtrlBreakStopsAKeysOnlyRecordingWithFourRecords) {
    const std::uint16_t macro = start(1);
    tap('A');
    tap('B');
    // Ends the recording without any stop command, and the key combination itself leaves no record
    // in the macro.
    input.ctrlBreak();
    EXPECT_FALSE(context.recording().hookInstalled());
    expectRecords(macro, {{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYDOWN, 'B'}, {WM_KEYUP, 'B'}});
    // Times count from the first record and keep their distances.
    std::vector<MacroRecord> records = macroRecords(macro);
    // The taps press and release at 0, 10, 20 and 30 on the virtual clock, so the fourth record
    // has time 30.
    EXPECT_EQ(+records[0].time, 0u);
    EXPECT_EQ(+records[1].time, 10u);
    EXPECT_EQ(+records[3].time, 30u);
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    // A recording reports its macro number in wParam and the final status in lParam.
    EXPECT_EQ(seen[0].wParam, macro);
    EXPECT_EQ(seen[0].lParam, RS_OK);
    // The recording is already over, so a late stop is refused.
    EXPECT_EQ(stop(), RS_NOTRECORDING);
}

TEST_F(RecordingTest, FiltersWhatTheHookKeeps) {
    struct Case {
        const char* name;
        std::uint16_t flags;
        // Gets the test passed in, so that the entries of the table can reach its input helpers
        // without capturing anything.
        std::function<void(RecordingTest&)> input;
        Expected expected;
    };
    const Case cases[] = {
        {"the first event, a key release, is dropped",
         1,
         [](RecordingTest& t) {
             // A recording often starts while the key that triggered it is still down. The release
             // of that key has no press to go with it and is not kept.
             t.input.keyUp(VK_RETURN);
             t.tap('C');
         },
         {{WM_KEYDOWN, 'C'}, {WM_KEYUP, 'C'}}},
        {"a held Shift is one press however long it repeats",
         1,
         [](RecordingTest& t) {
             // Five presses without a release give one record, and the letter typed in between
             // does not split them.
             for (int i = 0; i < 5; ++i)
                 t.input.keyDown(VK_SHIFT);
             t.tap('D');
             t.input.keyUp(VK_SHIFT);
         },
         {{WM_KEYDOWN, 0x10}, {WM_KEYDOWN, 'D'}, {WM_KEYUP, 'D'}, {WM_KEYUP, 0x10}}},
        {"moves before the first press are dropped",
         7,
         [](RecordingTest& t) {
             t.mouse(WM_MOUSEMOVE);
             t.mouse(WM_MOUSEMOVE);
             t.mouse(WM_RBUTTONDOWN);
             // A move is kept from here on because a button press has already been recorded; the
             // two before it are not.
             t.mouse(WM_MOUSEMOVE);
             t.mouse(WM_RBUTTONUP);
         },
         {{WM_RBUTTONDOWN, 0}, {WM_MOUSEMOVE, 0}, {WM_RBUTTONUP, 0}}},
        {"keys-only drops buttons and moves",
         1,
         [](RecordingTest& t) {
             t.mouse(WM_LBUTTONDOWN);
             t.mouse(WM_MOUSEMOVE);
             t.tap('E');
             t.mouse(WM_LBUTTONUP);
         },
         {{WM_KEYDOWN, 'E'}, {WM_KEYUP, 'E'}}},
        {"Alt combinations keep their system messages",
         1,
         [](RecordingTest& t) {
             // Alt turns its own press and release into system messages too, not only those of the
             // letter.
             t.input.keyDown(VK_MENU);
             t.tap('F');
             t.input.keyUp(VK_MENU);
         },
         {{WM_SYSKEYDOWN, 0x12}, {WM_SYSKEYDOWN, 'F'}, {WM_SYSKEYUP, 'F'}, {WM_SYSKEYUP, 0x12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t macro = start(c.flags);
        c.input(*this);
        EXPECT_EQ(stop(), RS_OK);
        expectRecords(macro, c.expected);
        // Frees the slot after each case, so the next recording starts without leftovers.
        FREEMACRO(client, macro);
    }
}

TEST_F(RecordingTest, PauseKeyStoresItselfAndDropsEverythingUpToTheNextRelease) {
    const std::uint16_t macro = start(1);
    // Both records of this tap are kept and the pause then begins. X is dropped, and so are the
    // press and release of the second Pause; its release ends the pause, so that Y is recorded
    // again.
    tap(VK_PAUSE);
    tap('X');
    tap(VK_PAUSE);
    tap('Y');
    EXPECT_EQ(stop(), RS_OK);
    expectRecords(macro, {{WM_KEYDOWN, 0x13}, {WM_KEYUP, 0x13}, {WM_KEYDOWN, 'Y'}, {WM_KEYUP, 'Y'}});
    auto states = notifyWindow.only(WM_RECORDER_PAUSESTATE);
    // One message for entering the pause and one for leaving it, matched by the two beeps below.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].pauseText, " r.P ");
    EXPECT_EQ(states[1].lParam, 0);
    EXPECT_EQ(input.beeps(), (std::vector<int>{-1, -1}));
}

TEST_F(RecordingTest, TrimClickDropsTrailingMovesAndOneLeftClick) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> tail;
        std::size_t kept; // records after the opening click
    };
    const Case cases[] = {
        {"moves, press and release",
         {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_MOUSEMOVE},
         0},
        {"a second release stops the trim", {WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}, 1},
        {"a right click stops it", {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t macro = start(7);
        mouse(WM_LBUTTONDOWN);
        mouse(WM_LBUTTONUP);
        for (std::uint16_t message : c.tail)
            mouse(message);
        EXPECT_EQ(stop(false, true), RS_OK);
        // The opening press and release are counted on top of the kept part of the tail.
        EXPECT_EQ(macroRecords(macro).size(), 2 + c.kept);
        FREEMACRO(client, macro);
    }
}

TEST_F(RecordingTest, TrailingModifierPressesAreDroppedButNeverTheFirstRecord) {
    std::uint16_t macro = start(1);
    tap('A');
    input.keyDown(VK_SHIFT);
    input.keyUp('Q'); // a release clears the held modifier, so the next presses count
    input.keyDown(VK_CONTROL);
    input.keyDown(VK_MENU);
    // The trim works back from the end and takes only plain key presses of modifiers. The Alt
    // press is a system key, so it ends the trim at once, and the Ctrl press before it stays as
    // well.
    EXPECT_EQ(stop(), RS_OK);
    // The Alt press comes as a system key and stays.
    expectRecords(macro, {{WM_KEYDOWN, 'A'},
                          {WM_KEYUP, 'A'},
                          {WM_KEYDOWN, 0x10},
                          {WM_KEYUP, 'Q'},
                          {WM_KEYDOWN, 0x11},
                          {WM_SYSKEYDOWN, 0x12}});
    // Lets go of the keys on the fake keyboard. With Alt still held, the Shift press of the next
    // recording would come as a system key and not as the expected WM_KEYDOWN.
    input.keyUp(VK_MENU);
    input.keyUp(VK_CONTROL);

    macro = start(1);
    input.keyDown(VK_SHIFT);
    // The only record is a modifier press, which would be trimmed anywhere else; as the first
    // record it stays, so the result is RS_OK and not RS_EMPTY.
    EXPECT_EQ(stop(), RS_OK);
    expectRecords(macro, {{WM_KEYDOWN, 0x10}});
}

TEST_F(RecordingTest, RecordLimitStopsWithFullAndKeepsTheMacro) {
    const std::uint16_t macro = start(1);
    // Repeated presses of a letter are recorded one by one, unlike those of a held Shift, so this
    // fills the macro to exactly its limit.
    for (std::uint32_t i = 0; i < kMaxRecordedRecords; ++i)
        input.keyDown('K');
    EXPECT_TRUE(context.recording().hookInstalled());
    // The hook stays in place at the limit itself. Only this press, one too many, ends the
    // recording, and it is not stored.
    input.keyDown('K');
    EXPECT_FALSE(context.recording().hookInstalled());
    EXPECT_EQ(macroRecords(macro).size(), kMaxRecordedRecords);
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].lParam, RS_FULL);
    EXPECT_EQ(XGLOBALSIZE(rec::macroStore().slot(client - 1, macro - 1)), 65498u);
}

TEST_F(RecordingTest, GrowthFailureStopsAndKeepsWhatWasGathered) {
    const std::uint16_t macro = start(1);
    tap('A');
    // Five more bytes are too few for the buffer to grow, so the next key cannot be stored.
    setMemoryLimit(memBytesInUse() + 5);
    input.keyDown('B');
    // Lifted before the checks, so that they are free to allocate.
    resetMemoryLimit();
    EXPECT_FALSE(context.recording().hookInstalled());
    expectRecords(macro, {{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}});
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    // The client is told of a normal end, since the keys gathered so far were stored; the shortage
    // does not show in the status.
    EXPECT_EQ(seen[0].lParam, RS_OK);
}

TEST_F(RecordingTest, DiscardAndEmptyFreeTheSlot) {
    std::uint16_t macro = start(1);
    tap('A');
    EXPECT_EQ(stop(true), RS_DISCARDED);
    EXPECT_EQ(rec::macroStore().slot(client - 1, macro - 1), 0u);
    // The discard has freed the slot, so this recording gets the same number again. That is why
    // the first notification, which belongs to the discarded one, can be compared with the new
    // macro below.
    macro = start(1);
    EXPECT_EQ(stop(), RS_EMPTY);
    EXPECT_EQ(rec::macroStore().slot(client - 1, macro - 1), 0u);
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].wParam, macro);
    EXPECT_EQ(seen[0].lParam, RS_DISCARDED);
    EXPECT_EQ(seen[1].lParam, RS_EMPTY);
}

TEST_F(RecordingTest, RecordingIntoAnOccupiedSlotReplacesItsMacro) {
    const std::uint16_t old = storeMacro({keyRecord(WM_KEYDOWN, 'Z')});
    // Names the slot directly and sends the command by hand, because start() would set the macro
    // to 0 and get a free slot.
    request.macro = old;
    request.recordFlags = 1;
    EXPECT_EQ(command(REC_RECORD), RS_OK);
    EXPECT_EQ(request.macro, old);
    tap('N');
    EXPECT_EQ(stop(), RS_OK);
    expectRecords(old, {{WM_KEYDOWN, 'N'}, {WM_KEYUP, 'N'}});
    // The recording is stored as a pool block of the library's memory.
    EXPECT_NE(hiWord(rec::macroStore().slot(client - 1, old - 1)), 0);
}

TEST_F(RecordingTest, StopRightAfterAPlayCommandIsAnsweredWithoutStopping) {
    const std::uint16_t empty = storeMacro({});
    const std::uint16_t macro = start(1);
    tap('A');
    // A copy, so that the play does not disturb the request that belongs to the running recording.
    RecorderRequest play = request;
    play.macro = empty;
    // There is nothing to play, yet the command affects the next stop: that one answers RS_OK and
    // leaves the hook installed. The stop after it works as usual.
    EXPECT_EQ(RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&play)), RS_EMPTY);
    request.macro = macro;
    EXPECT_EQ(stop(), RS_OK);
    EXPECT_TRUE(context.recording().hookInstalled());
    tap('B');
    EXPECT_EQ(stop(), RS_OK);
    EXPECT_FALSE(context.recording().hookInstalled());
    expectRecords(macro, {{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYDOWN, 'B'}, {WM_KEYUP, 'B'}});
}

TEST_F(RecordingTest, RecordIsRefusedWhilePlayingAndWithoutASlot) {
    // The release comes 5000 after the press, which keeps the playback running while the record
    // command is tried.
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), keyRecord(WM_KEYUP, 'A', 5000)});
    request.macro = macro;
    EXPECT_EQ(command(REC_PLAY), RS_OK);
    request.macro = 0;
    EXPECT_EQ(command(REC_RECORD), RS_BUSY);
    // Ends the playback, so that the refusals below come from their own causes and not from
    // RS_BUSY.
    command(REC_ENDPLAY, 1);
    request.client = 0;
    EXPECT_EQ(command(REC_RECORD), RS_NOSLOT);
    request.client = client;
    request.macro = 999;
    EXPECT_EQ(command(REC_RECORD), RS_NOSLOT);
    setMemoryLimit(memBytesInUse());
    // A valid slot, so the command gets as far as the allocation. The old macro may be given up
    // only after that succeeds.
    request.macro = macro;
    EXPECT_EQ(command(REC_RECORD), RS_NOMEMORY);
    resetMemoryLimit();
    EXPECT_NE(rec::macroStore().slot(client - 1, macro - 1), 0u) << "the old macro stays";
}

TEST_F(RecordingTest, EndOfASystemModalBoxStopsTheRecording) {
    const std::uint16_t macro = start(1);
    tap('A');
    input.beginSystemModal();
    // Typed while the box is up, so it does not reach the macro. The recording ends with the box,
    // and what was gathered before it is stored.
    tap('B');
    input.endSystemModal();
    EXPECT_FALSE(context.recording().hookInstalled());
    expectRecords(macro, {{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}});
    auto seen = notifications();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].lParam, RS_OK);
}

} // namespace
} // namespace tarv::test
