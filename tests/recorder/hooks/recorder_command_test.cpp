/*
 * Drives the RECORDER entry point and its neighbouring exports against a virtual event loop, a
 * fake input port and a scripted UI. The fixture logs a client on, builds raw macro blocks
 * straight into the macro store and sends commands through one shared request, whose fields are
 * read back as results. Window messages are posted, so a test has to pump the loop before it looks
 * at what the two receiving windows gathered. Recorder state and the macro store outlive a single
 * test, so set-up and tear-down must bring them back to a known start.
 */
#include "recorder/hooks/recorder_command.h"

#include "recorder/hooks/hook_context.h"

#include "platform/core/fake/virtual_time.h"
#include "platform/core/window_messages.h"
#include "platform/input/fake/fake_input_port.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarv::rec;

namespace tarv::test {

namespace {

struct Seen {
    Message message;
    WParam wParam;
    LParam lParam;
    std::string block; // a list block's bytes up to its closing empty string
};

// A client window that takes over the list blocks it is sent, as a main client window must.
struct ClientWindow : WindowHandler {
    std::vector<Seen> seen;
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override {
        Seen entry{message, wParam, lParam, {}};
        // Only these two messages carry a memory block in lParam, and the receiver becomes its
        // owner. For other messages lParam is kept as a plain number and must not be dereferenced.
        if (message == WM_RECORDER_EXECUTE || message == WM_RECORDER_RUNMACRO) {
            auto* bytes = reinterpret_cast<const char*>(lParam);
            MemHandle handle = memHandleOf(bytes);
            EXPECT_NE(handle, 0) << "the message must carry the block's first byte";
            EXPECT_EQ(memSize(handle), std::uint32_t{TARVHOOK_LISTBLOCK_SIZE});
            EXPECT_TRUE(memFlags(handle) & MemFlags::Share);
            std::size_t length = 0;
            // Looks for the first pair of NULs, which is the end of the last line plus the closing
            // empty string. For "a\0b\0\0" it stops at length 3, and the assign below takes 3 + 2
            // = 5 bytes, both NULs included.
            while (length + 1 < memSize(handle) && !(bytes[length] == 0 && bytes[length + 1] == 0))
                ++length;
            entry.block.assign(bytes, length + 2);
            // The bytes have to be copied out before this, because the free ends the life of the
            // block that lParam points to. The entry keeps the old address only as a number.
            memFree(handle);
        }
        seen.push_back(entry);
        return 0;
    }
};

// Ends each text with a NUL, so an empty last text supplies the closing empty string of a list:
// {"a", "b", ""} becomes the five bytes a, NUL, b, NUL, NUL. Without that last text the list is
// left unclosed.
std::string lines(std::initializer_list<const char*> texts) {
    std::string joined;
    for (const char* text : texts)
        joined.append(text).push_back('\0');
    return joined;
}

class RecorderCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        attachMessageLoop(&loop);
        installHookContext(&context);
        mainWnd = registerWindow(mainWindow);
        notifyWnd = registerWindow(notifyWindow);
        // Clears the main window first, since a log-on keeps one that QUORLMAIN has already set.
        // Without this, a window left by an earlier test would stay the main window and the
        // hand-offs would miss mainWnd.
        QUORLMAIN(0);
        // Client numbers start at 1 and 0 means the log-on failed. The macro store counts from 0,
        // hence the client - 1 in the store calls below.
        client = RECORDERLOGON(16, mainWnd, 0);
        ASSERT_NE(client, 0);
        request.client = client;
        request.repeat = 1;
        request.notifyWnd = notifyWnd;
        request.notifyMsg = WM_RECORDER_NOTIFY;
        // Not a registered window, just a value that the tests can recognise when it comes back in
        // a message or a script run.
        request.targetWnd = 0x1234;
    }
    void TearDown() override {
        // A test that fails halfway may leave a list open. It is closed before the pump below, so
        // that the message it posts is delivered too.
        if (isListOpen())
            RECORDER(REC_LISTEND, 0, 0);
        SHUTDOWNRECORDER();
        // Delivers what is still queued while both windows are registered, which also lets them
        // free any list blocks on the way.
        loop.pump();
        FREEMACROS(client);
        // The state is shared by the whole library, so the latest command of one test would
        // otherwise be seen by the next.
        recorderState() = RecorderState{};
        unregisterWindow(mainWnd);
        unregisterWindow(notifyWnd);
        // Needed after tests that lower the limit and leave it so, or the next set-up would run
        // out of memory.
        resetMemoryLimit();
        installHookContext(nullptr);
        attachMessageLoop(nullptr);
    }

    // Stores a macro block of the given kind and data; returns its macro number.
    std::uint16_t storeMacro(std::uint32_t kind, const std::string& data, std::uint16_t recordCount = 0) {
        // A block is the header followed directly by the data, with no length field for the text.
        // The code that reads a list or script therefore has to respect the block's size as well
        // as its NULs.
        const auto size = static_cast<std::uint32_t>(sizeof(MacroHeader) + data.size());
        XHandle handle = XGLOBALALLOC(MemFlags::Movable | MemFlags::ZeroInit, size);
        auto* bytes = static_cast<std::uint8_t*>(XGLOBALLOCK(handle));
        MacroHeader header{recordCount, 0, kind};
        std::memcpy(bytes, &header, sizeof header);
        std::memcpy(bytes + sizeof header, data.data(), data.size());
        XGLOBALUNLOCK(handle);
        // Slots count from 0 and macro numbers from 1, so the first macro of a fresh client lands
        // in slot 0 and is returned as 1. The store holds the handle from here on, and FREEMACROS
        // in TearDown releases it.
        int slot = macroStore().firstFreeSlot(client - 1);
        macroStore().setSlot(client - 1, slot, handle);
        return static_cast<std::uint16_t>(slot + 1);
    }

    // Uses the fixture's request, so a caller can set repeat beforehand and read kindPlayed
    // afterwards.
    RecorderStatus play(std::uint16_t macro) {
        request.macro = macro;
        return RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&request));
    }

    fake::VirtualEventLoop loop;
    // Plays go to the library's playback code, which must never type into a real display.
    fake::FakeInputPort input{loop};
    ui::ScriptedUi boxes;
    // Holds on to the loop, boxes and input declared above. Members are built in declaration
    // order, so this one has to stay below them.
    HookContext context{{loop.clock(), loop, boxes, input}};
    ClientWindow mainWindow;
    // A second window of the same type, so that a test can tell a message to the main window from
    // one to the window named in the request.
    ClientWindow notifyWindow;
    Hwnd mainWnd = 0;
    Hwnd notifyWnd = 0;
    std::uint16_t client = 0;
    RecorderRequest request{};
};

TEST_F(RecorderCommandTest, SpecialKindsAreHandedToTheMainWindowInOrder) {
    const std::uint16_t execute = storeMacro(MACRO_KIND_EXECUTE, lines({"a", "b", ""}));
    // The compiler writes a single name and leaves the closing empty string to the zero fill.
    const std::uint16_t runMacro = storeMacro(MACRO_KIND_RUNMACRO, std::string("other\0\0\0", 8));
    const std::uint16_t desktop = storeMacro(MACRO_KIND_DESKTOP, "");
    // Set to something other than REC_PLAY, so that a hand-off which wrongly counted as a play
    // would show.
    recorderState().latestCommand = REC_STOPRECORD;

    struct Case {
        std::uint16_t macro;
        std::uint16_t kindPlayed;
    };
    for (Case c : {Case{execute, 1}, Case{runMacro, 2}, Case{desktop, 3}}) {
        // A value that no case expects, which proves that each play writes the field anew.
        request.kindPlayed = 99;
        EXPECT_EQ(play(c.macro), RS_OK);
        EXPECT_EQ(request.kindPlayed, c.kindPlayed);
        EXPECT_NE(macroStore().slot(client - 1, c.macro - 1), 0u) << "the macro stays in its slot";
    }
    EXPECT_EQ(recorderState().latestCommand, REC_STOPRECORD) << "a hand-off is not a play";
    EXPECT_TRUE(mainWindow.seen.empty()) << "messages are posted, not sent";
    loop.pump();

    ASSERT_EQ(mainWindow.seen.size(), 3u);
    EXPECT_EQ(mainWindow.seen[0].message, WM_RECORDER_EXECUTE);
    EXPECT_EQ(mainWindow.seen[0].wParam, WParam{0x1234}) << "the caller's target window";
    EXPECT_EQ(mainWindow.seen[0].block, std::string("a\0b\0\0", 5));
    EXPECT_EQ(mainWindow.seen[1].message, WM_RECORDER_RUNMACRO);
    // This message names the window to notify, while the execute message above names the target
    // window.
    EXPECT_EQ(mainWindow.seen[1].wParam, WParam{notifyWnd});
    EXPECT_EQ(mainWindow.seen[1].block, std::string("other\0\0", 7));
    EXPECT_EQ(mainWindow.seen[2].message, WM_RECORDER_DESKTOP);
    EXPECT_EQ(mainWindow.seen[2].wParam, WParam{0});
    EXPECT_EQ(mainWindow.seen[2].lParam, LParam{0});
    EXPECT_TRUE(notifyWindow.seen.empty()) << "no end-of-playback notification follows a hand-off";
}

TEST_F(RecorderCommandTest, ListsLongerThanTheBlockKeepOnlyWholeLines) {
    std::string data;
    // Each line is 49 letters and a NUL, 50 bytes, so the list has 5000 bytes before its tail. 81
    // lines take 4050 bytes and an 82nd would need 4100, more than the 4096 of the block, so it is
    // dropped whole.
    for (int i = 0; i < 100; ++i)
        data += std::string(49, static_cast<char>('A' + i % 26)) + '\0';
    // No closing empty string and no NUL at the end: the block's end stops the copy.
    data += "tail-without-nul";
    EXPECT_EQ(play(storeMacro(MACRO_KIND_EXECUTE, data)), RS_OK);
    EXPECT_EQ(play(storeMacro(MACRO_KIND_EXECUTE, "only-line")), RS_OK);
    loop.pump();
    ASSERT_EQ(mainWindow.seen.size(), 2u);
    const std::string& cut = mainWindow.seen[0].block;
    EXPECT_EQ(cut.size(), 81u * 50 + 1) << "81 whole lines fit in 4096 bytes with the closing NUL";
    EXPECT_EQ(cut.substr(80 * 50, 50), std::string(49, 'C') + '\0');
    // The source had neither NUL, so both the line's end and the closing empty string come from
    // the hand-off: 9 letters + 2 = 11 bytes.
    EXPECT_EQ(mainWindow.seen[1].block, std::string("only-line\0\0", 11));
}

TEST_F(RecorderCommandTest, AListThatCannotBeBuiltIsReportedAndNothingIsPosted) {
    const std::uint16_t execute = storeMacro(MACRO_KIND_EXECUTE, lines({"a", ""}));
    // Allows no byte beyond those in use now, so the next allocation fails. It has to follow
    // storeMacro, which allocates as well.
    setMemoryLimit(memBytesInUse());
    EXPECT_EQ(play(execute), RS_NOMEMORY);
    // The kind is reported only for a hand-off that succeeds; here the field keeps the 0 it is
    // cleared to at the start of a command.
    EXPECT_EQ(request.kindPlayed, 0);
    loop.pump();
    EXPECT_TRUE(mainWindow.seen.empty());
}

struct FakeDde : DdeScriptRunner {
    std::vector<std::pair<std::string, Hwnd>> runs;
    // Stores the script as a std::string of its own, so the check does not depend on the macro
    // block staying locked after the call.
    void runScript(std::string_view script, Hwnd targetWnd) override { runs.emplace_back(script, targetWnd); }
};

TEST_F(RecorderCommandTest, DdeScriptsRunAtOnceWithTheTargetWindow) {
    FakeDde dde;
    context.setDdeScriptRunner(&dde);
    // 13 characters of script, a NUL and 4 more bytes make 18. Only the part before the NUL may
    // reach the runner.
    const std::uint16_t script = storeMacro(MACRO_KIND_DDE, std::string("request s t i\0junk", 18));
    const std::uint16_t unterminated = storeMacro(MACRO_KIND_DDE, "debug");
    EXPECT_EQ(play(script), RS_OK);
    EXPECT_EQ(request.kindPlayed, 5);
    EXPECT_EQ(play(unterminated), RS_OK);
    // The runner is a local object, so the context must let go of it before the test ends. No pump
    // is needed before the checks because scripts run inside the play call.
    context.setDdeScriptRunner(nullptr);
    ASSERT_EQ(dde.runs.size(), 2u);
    EXPECT_EQ(dde.runs[0], std::make_pair(std::string("request s t i"), Hwnd{0x1234}));
    EXPECT_EQ(dde.runs[1].first, "debug") << "the block's end ends a script without a NUL";
}

TEST_F(RecorderCommandTest, AnEventMacroOfOneRecordPlaysAndNotifiesOnce) {
    MacroRecord record{WM_KEYDOWN, 0x41, 1, 0};
    // The kind is none of the special ones, so the block is treated as recorded events. Its last
    // argument is the record count, which must match the bytes given.
    const std::uint16_t event =
        storeMacro(0xFFFFFFF3, std::string(reinterpret_cast<const char*>(&record), sizeof record), 1);
    const std::uint16_t noRecords = storeMacro(0, "");
    // A tick that is easy to recognise: starting a pass writes it over the kind field in the
    // macro's own header.
    loop.clock().setTickCount(5000);

    // The refusals come first, while the latest command is still 0 from the reset state. After an
    // accepted play the check on it would prove nothing.
    request.repeat = 0;
    EXPECT_EQ(play(event), RS_NOREPEAT);
    request.repeat = 1;
    EXPECT_EQ(play(15), RS_NOSLOT);
    EXPECT_EQ(recorderState().latestCommand, 0) << "refusals of a play leave the latest command";
    EXPECT_EQ(play(noRecords), RS_EMPTY);
    EXPECT_EQ(play(event), RS_OK);
    EXPECT_EQ(request.kindPlayed, 0) << "0xFFFFFFF3 is an event macro";
    EXPECT_EQ(recorderState().latestCommand, REC_PLAY);
    MacroHeader header;
    std::memcpy(&header, macroStore().lockMacro(client - 1, event - 1), sizeof header);
    EXPECT_EQ(std::uint32_t{header.kind}, 5000u) << "the pass start tick";
    macroStore().unlockMacro(client - 1, event - 1);

    EXPECT_EQ(RECORDER(REC_STOPRECORD, 0, reinterpret_cast<std::uintptr_t>(&request)), RS_NOTRECORDING);
    loop.pump();
    // One message in total, so neither the empty play nor the refused stop added one. Its wParam
    // is 0 for a finished playback.
    ASSERT_EQ(notifyWindow.seen.size(), 1u);
    EXPECT_EQ(notifyWindow.seen[0].message, Message{WM_RECORDER_NOTIFY});
    EXPECT_EQ(notifyWindow.seen[0].wParam, WParam{0});
    EXPECT_EQ(notifyWindow.seen[0].lParam, LParam{0});
}

TEST_F(RecorderCommandTest, GetExecLineCopiesTheFirstLine) {
    const std::uint16_t execute = storeMacro(MACRO_KIND_EXECUTE, lines({"first", "second", ""}));
    const std::uint16_t event = storeMacro(0x12345678, "");
    const std::uint16_t longLine = storeMacro(MACRO_KIND_EXECUTE, std::string(1000, 'x'));
    // The 16 spare bytes sit behind the size that the recorder may fill, so that an overrun hits
    // them and not foreign memory.
    char buffer[TARVHOOK_EXECLINE_SIZE + 16];
    request.textBuffer = buffer;
    recorderState().latestCommand = REC_RECORD;

    struct Case {
        std::uint16_t macro;
        RecorderStatus status;
        std::string text;
    };
    for (const Case& c : {Case{execute, RS_EXECLIST, "first"}, Case{event, RS_OK, ""},
                          Case{longLine, RS_EXECLIST, std::string(TARVHOOK_EXECLINE_SIZE - 1, 'x')}}) {
        // Refilled for each case, so that neither a terminator nor text from the case before can
        // pass for a fresh result.
        std::memset(buffer, '#', sizeof buffer);
        request.macro = c.macro;
        EXPECT_EQ(RECORDER(REC_GETEXECLINE, 0, reinterpret_cast<std::uintptr_t>(&request)), c.status);
        EXPECT_EQ(std::string(buffer), c.text);
        EXPECT_EQ(buffer[TARVHOOK_EXECLINE_SIZE], '#') << "nothing written past the agreed size";
    }
    request.macro = 12;
    // Nothing is stored under macro 12, and that is answered like a macro without an execute list,
    // not as a missing slot.
    EXPECT_EQ(RECORDER(REC_GETEXECLINE, 0, reinterpret_cast<std::uintptr_t>(&request)), RS_OK);
    EXPECT_EQ(recorderState().latestCommand, REC_RECORD) << "command 6 leaves the latest command";
}

TEST_F(RecorderCommandTest, ListCommandsAssembleAListIntoTheReservedSlot) {
    // Packs the macro number into the low word and the client index, counted from 0, into the high
    // word. Macro 0 asks for the first free slot.
    const auto value = [](std::uint16_t clientIndex, std::uint16_t macro) {
        return std::uintptr_t{makeLong(macro, clientIndex)};
    };
    storeMacro(0, "");
    // With no list open, adding and ending are accepted and do nothing.
    EXPECT_EQ(RECORDER(REC_LISTADD, 1, 2), RS_OK);
    EXPECT_EQ(RECORDER(REC_LISTEND, 0, 0), RS_OK);
    EXPECT_FALSE(isListOpen());
    // The window to notify travels as its handle plus one: the finished list is announced to
    // notifyWnd itself.
    EXPECT_EQ(RECORDER(REC_LISTBEGIN, static_cast<std::uint16_t>(notifyWnd + 1), value(5, 0)), RS_NOSLOT)
        << "client index 5 is not logged on";
    EXPECT_EQ(recorderState().latestCommand, REC_LISTEND);

    EXPECT_EQ(RECORDER(REC_LISTBEGIN, static_cast<std::uint16_t>(notifyWnd + 1), value(client - 1, 0)),
              RS_OK);
    EXPECT_TRUE(isListOpen());
    // Names another window and another macro on purpose. The message at the end still reaches
    // notifyWnd with macro 2, which shows that the first begin stays in force.
    EXPECT_EQ(RECORDER(REC_LISTBEGIN, static_cast<std::uint16_t>(mainWnd + 1), value(client - 1, 9)), RS_OK)
        << "a second begin changes nothing";
    // The block is a 2-byte count and then 6 bytes per entry, so 85 entries fill it exactly: 2 +
    // 85 * 6 = 512.
    for (std::uint16_t i = 0; i < 85; ++i)
        ASSERT_EQ(RECORDER(REC_LISTADD, i, 0xA0000000u + i), RS_OK) << i;
    EXPECT_EQ(RECORDER(REC_LISTADD, 85, 1), RS_FULL) << "the 86th entry would overrun the block";
    EXPECT_EQ(macroStore().slot(client - 1, 1), 0u) << "the reserved slot is not marked while open";
    EXPECT_EQ(RECORDER(REC_LISTEND, 0, 0), RS_OK);
    EXPECT_FALSE(isListOpen());
    loop.pump();

    EXPECT_TRUE(mainWindow.seen.empty());
    ASSERT_EQ(notifyWindow.seen.size(), 1u);
    EXPECT_EQ(notifyWindow.seen[0].message, Message{WM_RECORDER_LISTREADY});
    EXPECT_EQ(notifyWindow.seen[0].wParam, WParam{2}) << "macro 1 was taken, the first free slot is 2";
    XHandle stored = macroStore().slot(client - 1, 1);
    ASSERT_NE(stored, 0u) << "the finished list is kept in its slot";
    ASSERT_EQ(XGLOBALSIZE(stored), 512u);
    auto* bytes = static_cast<const std::uint8_t*>(XGLOBALLOCK(stored));
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 85);
    std::uint16_t word;
    std::uint32_t doubleWord;
    // Entry i has its word at 2 + 6 * i and its double word at 4 + 6 * i. For the last entry, 84,
    // these are 506 and 508, and the double word ends at byte 512.
    std::memcpy(&word, bytes + 2 + 84 * 6, 2);
    std::memcpy(&doubleWord, bytes + 4 + 84 * 6, 4);
    EXPECT_EQ(word, 84);
    EXPECT_EQ(doubleWord, 0xA0000054u);
    XGLOBALUNLOCK(stored);
}

TEST_F(RecorderCommandTest, AReservedFreeSlotTakenMeanwhileIsNotOverwritten) {
    ASSERT_EQ(RECORDER(REC_LISTBEGIN, static_cast<std::uint16_t>(notifyWnd + 1), makeLong(0, client - 1)),
              RS_OK);
    // Takes the slot that the open list counted on. Since a reservation leaves no mark in the
    // store, the end of the list has to look again and moves on to macro 2.
    const std::uint16_t intruder = storeMacro(0, "");
    ASSERT_EQ(intruder, 1);
    EXPECT_EQ(RECORDER(REC_LISTEND, 0, 0), RS_OK);
    loop.pump();
    ASSERT_EQ(notifyWindow.seen.size(), 1u);
    EXPECT_EQ(notifyWindow.seen[0].wParam, WParam{2});
    // 8 bytes is a bare header, the size of the other macro; a list would measure 512.
    EXPECT_EQ(XGLOBALSIZE(macroStore().slot(client - 1, 0)), 8u) << "the other macro survives";
}

TEST_F(RecorderCommandTest, EveryCommandButTheListValuesClearsKindPlayedFirst) {
    // Command 5 asks the user and ends a playback; the playback tests cover it.
    for (std::uint16_t command : {0, 2, 4, 9, 10, 0xFFFF}) {
        request.kindPlayed = 7;
        EXPECT_EQ(RECORDER(command, 0, reinterpret_cast<std::uintptr_t>(&request)),
                  command == REC_STOPRECORD ? RS_NOTRECORDING : RS_OK);
        EXPECT_EQ(request.kindPlayed, 0) << command;
        // Even a code such as 0xFFFF is answered with RS_OK and becomes the latest command.
        EXPECT_EQ(recorderState().latestCommand, command);
    }
    // A value that is no address: commands 7 and 8 must not write through it.
    EXPECT_EQ(RECORDER(REC_LISTADD, 0, 0x10), RS_OK);
    // The high word 0xFF is read as a client index, and no such client is logged on.
    EXPECT_EQ(RECORDER(REC_LISTBEGIN, 0, 0xFF0000), RS_NOSLOT);
    loop.pump();
    EXPECT_TRUE(mainWindow.seen.empty());
    EXPECT_TRUE(notifyWindow.seen.empty());
}

TEST_F(RecorderCommandTest, SmallExports) {
    EXPECT_EQ(GETVARNVERSION(), 263);
    EXPECT_EQ(SETMACROTIMING(750), 750);
    EXPECT_EQ(recorderState().macroTiming, 750);

    EXPECT_EQ(macroStore().mainWindow(), mainWnd);
    EXPECT_EQ(QUORLMAIN(notifyWnd), notifyWnd) << "QUORLMAIN after a log-on replaces the main window";
    EXPECT_EQ(macroStore().mainWindow(), notifyWnd);
    const std::uint16_t second = RECORDERLOGON(4, mainWnd, 0);
    EXPECT_EQ(macroStore().mainWindow(), notifyWnd) << "a log-on after QUORLMAIN keeps it";
    // TearDown frees the macros of the fixture's own client only.
    FREEMACROS(second);
}

// Plays both engine roles with one object and shows the three ways a command can leave its mark:
// the default result lets the dispatcher store the command, Unchanged keeps the old one, and an
// engine may write the state itself.
struct CountingEngines : RecordingEngine, PlaybackEngine {
    std::vector<std::string> calls;
    CommandResult record(RecorderRequest*) override { return {RS_NOSLOT, LatestCommand::Unchanged}; }
    CommandResult stopRecord(RecorderRequest*) override { return {}; }
    void shutdown() override { calls.push_back("shutdown"); }
    CommandResult play(RecorderRequest*) override { return {}; }
    CommandResult endPlay(std::uint16_t, RecorderRequest*) override {
        // The next pass: command 3 from inside command 4, which still ends up the latest.
        recorderCommand(*context, REC_PLAY, 0, 0);
        return {};
    }
    CommandResult pausePrompt() override {
        // Written by the engine, and the Unchanged below keeps the dispatcher from replacing it
        // with the pause command.
        recorderState().latestCommand = REC_PLAY;
        return {RS_OK, LatestCommand::Unchanged};
    }
    bool isPlaying() const override { return false; }
    HookContext* context = nullptr;
};

TEST_F(RecorderCommandTest, TheLatestCommandFollowsWhatTheEnginesSay) {
    CountingEngines engines;
    HookContext counting({loop.clock(), loop, boxes, input}, engines, engines);
    // The context needs the engines to be built first, so the pointer back to it can only be
    // filled in afterwards, before any command runs.
    engines.context = &counting;
    installHookContext(&counting);
    RECORDER(REC_ENDPLAY, 0, 0);
    EXPECT_EQ(recorderState().latestCommand, REC_ENDPLAY);
    RECORDER(REC_PAUSEPROMPT, 0, 0);
    EXPECT_EQ(recorderState().latestCommand, REC_PLAY);
    RECORDER(REC_RECORD, 0, reinterpret_cast<std::uintptr_t>(&request));
    EXPECT_EQ(recorderState().latestCommand, REC_PLAY) << "a no-slot refusal of a record";

    EXPECT_EQ(SHUTDOWNRECORDER(), 1);
    EXPECT_EQ(WEP(0), 1);
    // Both exports shut down both roles, and since one object has both, its list gets 2 * 2 = 4
    // entries.
    EXPECT_EQ(engines.calls, (std::vector<std::string>{"shutdown", "shutdown", "shutdown", "shutdown"}));
    // The local context is about to be destroyed, and TearDown still sends commands through the
    // installed one.
    installHookContext(&context);
}

} // namespace

} // namespace tarv::test
