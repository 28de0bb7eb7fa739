// DDE macros end to end inside the library: compiled from text, played with RECORDER.
#include "platform/dde/fake/fake_dde_network.h"
#include "recorder/dde/dde_script_player.h"
#include "tests/recorder/hooks/hook_fixture.h"

namespace tarv::test {
namespace {

// Adds a fake DDE server and a script player to the hook fixture. The server answers each request
// with a text made from the item name and notes each poke, so a test can follow a value through a
// whole script.
class DdeMacroTest : public HookTest {
  protected:
    // The base is set up first, and the player is attached last, once the server can be reached.
    void SetUp() override {
        HookTest::SetUp();
        service.addTopic("Topic", {.request = [](std::string_view item) -> Result<std::string> {
                                       return "value of " + std::string(item);
                                   },
                                   .poke = [this](std::string_view item, std::string_view data) -> Status {
                                       // The views are copied into a string of their own, so the
                                       // record outlasts the call.
                                       poked.emplace_back(std::string(item) + "=" + std::string(data));
                                       return {};
                                   }});
        network.serve(service);
        context.setDdeScriptRunner(&player);
    }

    // Takes the text by value because TEXTTOMACRO wants a writable buffer. The client goes in
    // through ids[0] and the new macro comes back in ids[1], which stays 0 if nothing was made.
    std::uint16_t compile(std::string text) {
        std::uint16_t ids[2] = {client, 0};
        std::uint16_t range[2] = {};
        EXPECT_EQ(TEXTTOMACRO(text.data(), ids, range, 0, 0), TTM_OK) << text;
        return ids[1];
    }

    dde::fake::FakeDdeNetwork network;
    // Built from network, so it must be declared after it.
    rec::DdeScriptPlayer player{network, boxes};
    dde::Service service{"Server"};
    std::vector<std::string> poked;
};

TEST_F(DdeMacroTest, APlayedDdeMacroRunsItsScriptAtOnceAndSetsKindPlayed) {
    // The request for Title yields "value of Title"; the poke sends that on under Copy, and the
    // debug step shows it in a box.
    request.macro = compile("_dde _ddeRequest Server Topic Title\r\n_ddePoke Server Topic Copy\r\n_ddeDebug");
    ASSERT_NE(request.macro, 0);
    EXPECT_EQ(command(REC_PLAY), RS_OK);
    EXPECT_EQ(request.kindPlayed, 5);
    // Read before the loop is pumped, which proves that the script ran inside the RECORDER call.
    EXPECT_EQ(poked, std::vector<std::string>{"Copy=value of Title"});
    EXPECT_EQ(boxes.boxTexts(), std::vector<std::string>{"value of Title"});
    // Delivers whatever is queued, so the empty list below means that no notification was posted.
    loop.pump();
    EXPECT_TRUE(notifyWindow.only(WM_RECORDER_NOTIFY).empty()) << "a script ends without a notification";
    EXPECT_EQ(command(REC_PLAY), RS_OK) << "the macro stays in its slot";
    EXPECT_EQ(poked.size(), 2u);
}

TEST_F(DdeMacroTest, PasteAddressesTheRequestsTargetWindow) {
    RecordingWindow target{loop.clock()};
    const Hwnd targetWnd = registerWindow(target);
    // The Paste entry supplies the command id expected below. The ui is given a pointer to this
    // vector, so it has to stay alive while the macro plays.
    std::vector<ui::MenuItem> menu = {
        {ui::MenuItemKind::Popup, "&Edit", 0, 0, {{ui::MenuItemKind::Command, "&Paste\tCtrl+V", 0xE125}}}};
    boxes.setWindowMenu(targetWnd, &menu);
    request.macro = compile("_dde _ddeRequest Server Topic Title _ddePaste");
    request.targetWnd = targetWnd;
    EXPECT_EQ(command(REC_PLAY), RS_OK);
    loop.pump();
    auto commands = target.only(ui::WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    // The id from the menu arrives as wParam, and the requested value is on the clipboard for the
    // window to paste.
    EXPECT_EQ(commands[0].wParam, 0xE125u);
    EXPECT_EQ(boxes.clipboardText(), "value of Title");
    // The window is a local, so it is unregistered before it goes out of scope.
    unregisterWindow(targetWnd);
}

TEST_F(DdeMacroTest, TheCallbackAnswersNothing) {
    EXPECT_EQ(DDECALLBACK(0x2050, 1, 1, 2, 3, 4, 5, 6), 0u);
}

} // namespace
} // namespace tarv::test
