// The keyboard, mouse and shell procedures installed by a main client window, and the
// pass-through message hooks.
#include "tests/recorder/hooks/hook_fixture.h"

namespace tarv::test {
namespace {

// Connects the library's three procedures to the fake input port, which then calls them for keys,
// clicks and window events. MOUSEPROC results are kept in answers in the order of the mouse
// events: nonzero swallows the event, 0 lets it through.
class MessageHooksTest : public HookTest {
  public:
    void SetUp() override {
        HookTest::SetUp();
        input.installKeyboardHook(
            [](int code, WParam vk, LParam data) { return KEYBOARDPROC(code, vk, data); });
        input.installMouseHook([this](int code, WParam message, MouseHookStruct* info) {
            LResult result = MOUSEPROC(code, message, reinterpret_cast<intptr_t>(info));
            answers.push_back(result);
            return result;
        });
        input.installShellHook(
            [](int code, WParam window, LParam lParam) { return SHELLPROC(code, window, lParam); });
    }
    // The default point 30, 40 comes back in lParam as 0x0028001E: y (0x28) in the high word, x
    // (0x1E) in the low one.
    void mouse(std::uint16_t message, std::uint16_t x = 30, std::uint16_t y = 40) {
        input.userInput(EventMsg{message, x, y, 0});
    }
    std::vector<LResult> answers;
};

TEST_F(MessageHooksTest, KeyPressesAreOfferedAsHotKeysWithTheirModifiers) {
    input.keyDown(VK_CONTROL);
    input.keyDown(VK_CONTROL); // auto-repeat is not offered
    input.keyDown(0x74);
    input.keyUp(0x74);
    input.keyUp(VK_CONTROL);
    // One for the first Control press and one for 0x74; the repeat and the two releases add
    // nothing.
    EXPECT_EQ(mainWindow.only(WM_RECORDER_KEYACTIVITY).size(), 2u);
    auto hotKeys = mainWindow.only(WM_RECORDER_HOTKEY);
    ASSERT_EQ(hotKeys.size(), 1u);
    EXPECT_EQ(hotKeys[0].wParam, 0x74u);
    // 0x40 is the Control bit. The Control press itself was not offered, since one hot key came
    // out of two presses.
    EXPECT_EQ(hotKeys[0].lParam, 0x40);

    mainWindow.received.clear();
    input.keyDown(VK_SHIFT);
    input.keyDown(VK_MENU);
    input.keyDown('K');
    hotKeys = mainWindow.only(WM_RECORDER_HOTKEY);
    ASSERT_EQ(hotKeys.size(), 1u);
    EXPECT_EQ(hotKeys[0].lParam, 0x20 | 0x80);
}

TEST_F(MessageHooksTest, ASwallowedPressSwallowsItsOwnReleaseOnly) {
    mainWindow.answer = 1;
    mouse(WM_RBUTTONDOWN);
    // The answer goes back to 0, so the 1 for the first right release comes from the remembered
    // press and not from the window. The second right release finds nothing pending and passes.
    mainWindow.answer = 0;
    mouse(WM_MOUSEMOVE);
    mouse(WM_LBUTTONUP);
    mouse(WM_RBUTTONUP);
    mouse(WM_RBUTTONUP);
    EXPECT_EQ(answers, (std::vector<LResult>{1, 0, 0, 1, 0}));
    auto clicks = mainWindow.only(WM_RECORDER_HOTCLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wParam, WM_RBUTTONDOWN);
    EXPECT_EQ(clicks[0].lParam, 0x0028001E);

    // A second swallowed press of another button takes over the pending release.
    answers.clear();
    mainWindow.answer = 1;
    mouse(WM_LBUTTONDOWN);
    // Just one release can be pending: the middle press replaces the left one, so the left release
    // passes with 0 and the middle release is swallowed.
    mouse(WM_MBUTTONDOWN);
    mouse(WM_LBUTTONUP);
    mouse(WM_MBUTTONUP);
    EXPECT_EQ(answers, (std::vector<LResult>{1, 1, 0, 1}));
}

TEST_F(MessageHooksTest, NothingIsReportedWhileRecordingOrPlaying) {
    request.recordFlags = 3;
    command(REC_RECORD);
    input.keyDown('A');
    mouse(WM_LBUTTONDOWN);
    request.discard = 1;
    command(REC_STOPRECORD);

    // The release at 1000 keeps the playback going while B and the right button arrive; advancing
    // by 2000 then takes it past its end.
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A', 0), keyRecord(WM_KEYUP, 'A', 1000)});
    request.macro = macro;
    command(REC_PLAY);
    input.keyDown('B');
    mouse(WM_RBUTTONDOWN);
    loop.advance(2000);
    EXPECT_TRUE(mainWindow.only(WM_RECORDER_KEYACTIVITY).empty());
    EXPECT_TRUE(mainWindow.only(WM_RECORDER_HOTKEY).empty());
    EXPECT_TRUE(mainWindow.only(WM_RECORDER_HOTCLICK).empty());

    input.keyDown('C');
    EXPECT_EQ(mainWindow.only(WM_RECORDER_HOTKEY).size(), 1u) << "and again once the playback is over";
}

TEST_F(MessageHooksTest, AUserPauseWorksBesideTheClientsKeyboardProcedure) {
    // The 0x13 press and release start a user pause because another record follows them.
    const std::uint16_t macro = storeMacro(
        {keyRecord(WM_KEYDOWN, 0x13, 0), keyRecord(WM_KEYUP, 0x13, 10), keyRecord(WM_KEYDOWN, 'B', 20)});
    request.macro = macro;
    command(REC_PLAY);
    loop.advance(1000);
    ASSERT_TRUE(context.playback().userPauseActive());
    // The pause passes X on to the older keyboard hook, which is the client's KEYBOARDPROC.
    input.keyDown('X');
    input.keyUp('X');
    // During the pause the playback still counts as running, so KEYBOARDPROC gets X but reports no
    // hot key.
    EXPECT_TRUE(mainWindow.only(WM_RECORDER_HOTKEY).empty());
    input.keyDown(VK_RETURN);
    input.keyUp(VK_RETURN);
    EXPECT_FALSE(context.playback().userPauseActive());
    loop.advance(1000);
    EXPECT_EQ(input.injections().size(), 3u);
}

TEST_F(MessageHooksTest, ShellReportsCreatedAndDestroyedWindows) {
    // The created window is announced first but arrives second: its message waits for the pump,
    // while the destroyed one is there as soon as the call returns.
    input.windowCreated(0x4000001);
    EXPECT_TRUE(mainWindow.only(WM_RECORDER_WINDOWCREATED).empty()) << "creation is posted";
    input.windowDestroyed(0x4000002);
    ASSERT_EQ(mainWindow.only(WM_RECORDER_WINDOWDESTROYED).size(), 1u) << "destruction is sent";
    loop.pump();
    auto created = mainWindow.only(WM_RECORDER_WINDOWCREATED);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].wParam, 0x4000001u);
    EXPECT_EQ(mainWindow.only(WM_RECORDER_WINDOWDESTROYED)[0].wParam, 0x4000002u);
    EXPECT_EQ(SHELLPROC(3, 0, 0), 0);
}

TEST_F(MessageHooksTest, MessageHooksInstallOnceAndPassEverythingOn) {
    // A repeated install still returns nonzero, and after INSTALLMESSAGEHOOKS(0) the hooks can be
    // installed afresh.
    const uint16_t first = INSTALLMESSAGEHOOKS(1);
    EXPECT_NE(first, 0);
    EXPECT_NE(INSTALLMESSAGEHOOKS(1), 0);
    EXPECT_EQ(INSTALLMESSAGEHOOKS(0), 0);
    EXPECT_NE(INSTALLMESSAGEHOOKS(1), 0);
    EXPECT_EQ(GETMSGPROC(0, 1, 2), 0);
    EXPECT_EQ(CALLWNDPROC(0, 1, 2), 0);
}

} // namespace
} // namespace tarv::test
