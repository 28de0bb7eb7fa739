/*
 * Runs DDE scripts through the player against a fake network, scripted message boxes and a virtual
 * event loop, then checks the transactions, boxes, clipboard and window messages that result. The
 * fixture puts two servers on the network; its run method hands the script to the player and then
 * pumps the loop, so that posted messages have arrived before a test looks. Transactions and boxes
 * pile up over the runs of one test until they are cleared, so expected counts depend on what ran
 * before. The paste tests add a registered window with a menu.
 */
#include "platform/core/fake/virtual_time.h"
#include "platform/core/window_messages.h"
#include "platform/dde/fake/fake_dde_network.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "platform/ui/window_menu.h"
#include "recorder/dde/dde_script_player.h"

#include <gtest/gtest.h>

namespace tarv::test {

using namespace tarv::rec;
namespace {

using Network = dde::fake::FakeDdeNetwork;

// A server whose items answer from a table; "fail..." items refuse, and pokes and commands fail
// as many times as failuresLeft says before they are taken.
struct TestServer {
    // The handlers capture this, so a server has to stay where it was built: a copy or a moved
    // object would carry handlers that still use the old one's items and counter.
    explicit TestServer(std::string name) : service(std::move(name)) {
        service.addTopic("T", {.request = [this](std::string_view item) -> Result<std::string> {
                                   auto found = items.find(std::string(item));
                                   if (found == items.end())
                                       return Error::withMessage("no such item");
                                   return found->second;
                               },
                               .poke = [this](std::string_view item, std::string_view data) -> Status {
                                   // The decrement is reached only while the counter is positive,
                                   // so it stops at 0. With failuresLeft at 19, calls 1 to 19 are
                                   // refused and call 20 is taken. Execute counts down the same
                                   // field.
                                   if (failuresLeft > 0 && failuresLeft--)
                                       return Error::withMessage("busy");
                                   items[std::string(item)] = std::string(data);
                                   return {};
                               },
                               .execute = [this](std::string_view command) -> Status {
                                   if (failuresLeft > 0 && failuresLeft--)
                                       return Error::withMessage("busy");
                                   commands.emplace_back(command);
                                   return {};
                               }});
    }
    dde::Service service;
    std::map<std::string, std::string> items{{"I", "hello"}, {"long", std::string(600, 'x')}};
    std::vector<std::string> commands;
    int failuresLeft = 0;
};

// Keeps the messages in the order they came, and the ids of WM_COMMAND apart. The onMessage
// callback runs while the message is still being handled, which lets a test change the menu before
// a sender goes on.
struct MenuWindow : WindowHandler {
    std::vector<Message> received;
    std::vector<WParam> commands;
    std::function<void(Message)> onMessage;
    LResult handleMessage(Message message, WParam wParam, LParam) override {
        received.push_back(message);
        if (message == ui::WM_COMMAND)
            commands.push_back(wParam);
        if (onMessage)
            onMessage(message);
        return 0;
    }
};

class DdeScriptPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        attachMessageLoop(&loop);
        network.serve(server.service);
        network.serve(shortName.service);
    }
    void TearDown() override { attachMessageLoop(nullptr); }

    // A test that must see the state before queued work has run calls the player directly instead.
    void run(std::string_view script, Hwnd target = 0) {
        player.runScript(script, target);
        loop.pump();
    }
    std::vector<Network::Kind> kinds() const {
        std::vector<Network::Kind> seen;
        for (const auto& t : network.transactions())
            seen.push_back(t.kind);
        return seen;
    }
    const ui::MessageBox& lastBox() const { return boxes.boxes().back(); }

    fake::VirtualEventLoop loop;
    Network network;
    ui::ScriptedUi boxes;
    DdeScriptPlayer player{network, boxes};
    TestServer server{"Server"};
    TestServer shortName{"S"};
};

TEST_F(DdeScriptPlayerTest, ARequestFillsTheCurrentDataThatDebugShows) {
    run("_ddeDebug\r\n_ddeRequest Server T I\r\n_ddeDebug");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, "There is no current data");
    EXPECT_EQ(boxes.boxes()[0].caption, ui::kDefaultCaption);
    EXPECT_EQ(boxes.boxes()[1].text, "hello");
    EXPECT_EQ(boxes.boxes()[1].caption, "DDE");
    EXPECT_EQ(boxes.boxes()[1].owner, 0);
    EXPECT_EQ(boxes.boxes()[1].style, ui::MB_OK);
}

TEST_F(DdeScriptPlayerTest, KeywordsInCapitalsAreNotFoundButMixedCaseIs) {
    run("_DDEREQUEST Server T I _ddeDebug");
    EXPECT_TRUE(network.transactions().empty());
    EXPECT_EQ(lastBox().text, "There is no current data");
    run("_ddeREQUEST Server T I _ddeDebug");
    EXPECT_EQ(lastBox().text, "hello");
}

TEST_F(DdeScriptPlayerTest, EveryTransactionCommandHasItsOwnInstanceAndConversation) {
    run("_ddeRequest Server T I _ddePoke Server T J _ddeExecute Server T K");
    // Three commands give three initializations and six transactions, a connect before each
    // operation; the open counts of 0 show that the commands close what they open.
    EXPECT_EQ(network.initializations(), 3);
    EXPECT_EQ(network.openClients(), 0);
    EXPECT_EQ(network.openConversations(), 0);
    using K = Network::Kind;
    EXPECT_EQ(kinds(), (std::vector<K>{K::Connect, K::Request, K::Connect, K::Poke, K::Connect, K::Execute}));
    for (const auto& t : network.transactions())
        EXPECT_EQ(t.timeout, dde::Timeout(10000));
    EXPECT_EQ(server.items["J"], "hello");
    EXPECT_EQ(server.commands, std::vector<std::string>{"hello"}) << "execute sends the current data";
}

TEST_F(DdeScriptPlayerTest, APokeWithoutDataIsSkippedAndReportedOnlyWhenAsked) {
    // The check for data comes after the connect, so the log holds a Connect without a Poke.
    run("_ddePoke Server T J");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(kinds(), std::vector<Network::Kind>{Network::Kind::Connect}) << "connected, nothing poked";
    run("_ddeReport _ddePoke Server T J");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(lastBox().text, "No data for _DDEPoke");
    EXPECT_EQ(lastBox().caption, ui::kDefaultCaption);
}

TEST_F(DdeScriptPlayerTest, FailuresAreShownOnlyWhileReportingIsOn) {
    network.failInitialize(Error::withMessage("no bus"));
    // The toggle goes on before the second request and off before the third, so just one of the
    // three failures is shown.
    run("_ddeRequest Server T I _ddeReport _ddeRequest Server T I _ddeReport _ddeRequest Server T I");
    ASSERT_EQ(boxes.boxes().size(), 1u) << "the second report switches reporting off again";
    EXPECT_EQ(lastBox().text, "Server");
    EXPECT_EQ(lastBox().caption, "DDE Initialize Failed");
    network.failInitialize(std::nullopt);

    struct Case {
        const char* script;
        const char* text;
    } cases[] = {
        {"_ddeReport _ddeRequest Nobody T I", "DDE Connect Failed for Nobody T"},
        {"_ddeReport _ddeRequest Server Other I", "DDE Connect Failed for Server Other"},
        {"_ddeReport _ddeRequest Server T missing", "DDE Request Failed for Server T missing"},
    };
    // Each script turns reporting on once and each gets its box, so a run starts with reporting
    // off; a toggle carried over would silence the second case.
    for (const Case& c : cases) {
        boxes.clearBoxes();
        run(c.script);
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.script;
        EXPECT_EQ(lastBox().text, c.text);
        EXPECT_EQ(lastBox().caption, ui::kDefaultCaption);
    }
    EXPECT_EQ(network.openClients(), 0);
}

TEST_F(DdeScriptPlayerTest, PokeAndExecuteAreTriedTwentyTimesWithoutEmptyingTheQueue) {
    bool queuedRan = false;
    // The lambda refers to a local and stays queued until the first pump, which comes from run in
    // the loop below, while the local still exists.
    loop.post([&] { queuedRan = true; });
    server.failuresLeft = 19;
    // Calls the player directly because run would pump the loop and so hide whether the player
    // did.
    player.runScript("_ddeReport _ddeRequest Server T I _ddePoke Server T J", 0);
    EXPECT_FALSE(queuedRan) << "nothing queued runs between attempts";
    // Connect and request make 2, the second connect 1, and the poke 20: 19 refusals and the
    // attempt that is taken. Success on the last attempt shows no box.
    EXPECT_EQ(network.transactions().size(), 2u + 1 + 20);
    EXPECT_EQ(server.items["J"], "hello");
    EXPECT_TRUE(boxes.boxes().empty());

    struct Case {
        const char* script;
        const char* text;
    } cases[] = {
        {"_ddeReport _ddeRequest Server T I _ddePoke Server T J", "DDE Poke Failed for Server T J"},
        {"_ddeReport _ddeRequest Server T I _ddeExecute Server T K", "DDE Request Failed for Server T K"},
    };
    for (const Case& c : cases) {
        network.clearTransactions();
        // Twenty refusals use up the twenty attempts, and the counter is back at 0 for whatever
        // runs next. The log is cleared first because the count is for one script.
        server.failuresLeft = 20;
        run(c.script);
        EXPECT_EQ(network.transactions().size(), 2u + 1 + 20) << c.script;
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(lastBox().text, c.text);
        boxes.clearBoxes();
    }
}

TEST_F(DdeScriptPlayerTest, AParseErrorEndsTheRunAndIsShownWhenReporting) {
    // The second request ends after its topic, with no item. It fails before it would initialize,
    // which leaves the one initialization of the first request.
    run("_ddeRequest Server T I _ddeRequest Server T");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(network.initializations(), 1) << "what came before the error ran";
    run("_ddeReport _ddeRequest Server T");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(lastBox().text, "Error in running DDE macro.");
    EXPECT_EQ(lastBox().caption, ui::kDefaultCaption);
}

TEST_F(DdeScriptPlayerTest, AShortServiceNameAfterALongOneIsUsedAlone) {
    run("_ddeRequest ServiceTen T I _ddeRequest S T I _ddeDebug");
    ASSERT_EQ(network.transactions().size(), 3u) << "nobody serves ServiceTen: it only connects";
    EXPECT_EQ(network.transactions()[0].service, "ServiceTen");
    EXPECT_EQ(network.transactions()[1].service, "S");
    EXPECT_EQ(network.transactions()[2].kind, Network::Kind::Request);
    EXPECT_EQ(lastBox().text, "hello");
}

TEST_F(DdeScriptPlayerTest, ARequestKeepsAtMost500CharactersUpToItsFirstNul) {
    server.items["nul"] = std::string("ab\0cd", 5);
    struct Case {
        const char* item;
        std::string kept;
    } cases[] = {
        {"long", std::string(500, 'x')},
        {"nul", "ab"},
    };
    for (const Case& c : cases) {
        boxes.clearBoxes();
        run(std::string("_ddeRequest Server T ") + c.item + " _ddeDebug");
        EXPECT_EQ(lastBox().text, c.kept) << c.item;
    }
    // Values on both sides of the bound: 499 stays whole, 501 loses one character. The item name
    // doubles as the length, which the loop reads back with stoul.
    server.items["499"] = std::string(499, 'y');
    server.items["501"] = std::string(501, 'y');
    for (const char* item : {"499", "501"}) {
        run(std::string("_ddeRequest Server T ") + item + " _ddeDebug");
        EXPECT_EQ(lastBox().text.size(), std::min<std::size_t>(std::stoul(item), 500)) << item;
    }
}

TEST_F(DdeScriptPlayerTest, AFailedRequestKeepsTheCurrentData) {
    run("_ddeRequest Server T I _ddeRequest Server T missing _ddeDebug");
    EXPECT_EQ(lastBox().text, "hello");
}

TEST_F(DdeScriptPlayerTest, TheClipboardGetsTheCurrentDataWhenThereIsSome) {
    boxes.setClipboardText("before");
    run("_ddeClipboard");
    EXPECT_EQ(boxes.clipboardText(), "before");
    run("_ddeRequest Server T I _ddeClipboard");
    EXPECT_EQ(boxes.clipboardText(), "hello");
}

class DdePasteTest : public DdeScriptPlayerTest {
  protected:
    void SetUp() override {
        DdeScriptPlayerTest::SetUp();
        hwnd = registerWindow(window);
        // Ahead of the expected 0xE125 stand a longer text that begins with Paste and a nested
        // pop-up named Paste with its own Paste command, 0xE200; after it comes a second match,
        // 0xE126.
        menu = {
            {ui::MenuItemKind::Popup, "&File", 0, 0, {{ui::MenuItemKind::Command, "&Paste to file", 0xE100}}},
            {ui::MenuItemKind::Command, "&Help", 0xE140},
            {ui::MenuItemKind::Popup,
             "&Edit",
             0,
             0,
             {{ui::MenuItemKind::Command, "&Copy\tCtrl+C", 0xE122},
              {ui::MenuItemKind::Separator},
              {ui::MenuItemKind::Popup, "Paste", 0, 0, {{ui::MenuItemKind::Command, "Paste", 0xE200}}},
              {ui::MenuItemKind::Command, "&Paste\tCtrl+V", 0xE125},
              {ui::MenuItemKind::Command, "Paste", 0xE126}}}};
        // The menu is handed over by address, so a state set later through pasteItem is what the
        // player finds.
        boxes.setWindowMenu(hwnd, &menu);
    }
    void TearDown() override {
        unregisterWindow(hwnd);
        DdeScriptPlayerTest::TearDown();
    }
    // Finds the item by position, third entry of the bar and fourth of its pop-up; an entry added
    // before it would shift the indexes.
    ui::MenuItem& pasteItem() { return menu[2].items[3]; }

    MenuWindow window;
    Hwnd hwnd = 0;
    std::vector<ui::MenuItem> menu;
};

TEST_F(DdePasteTest, TheFirstPasteItemOfAPopupGetsItsCommandPosted) {
    run("_ddeRequest Server T I _ddePaste", hwnd);
    EXPECT_EQ(boxes.clipboardText(), "hello");
    EXPECT_EQ(window.commands, std::vector<WParam>{0xE125});
    // The menu holds three pop-ups but two openings are seen: the search does not go down into the
    // nested one.
    EXPECT_EQ(window.received, (std::vector<Message>{ui::WM_INITMENU, ui::WM_INITMENUPOPUP,
                                                     ui::WM_INITMENUPOPUP, ui::WM_COMMAND}))
        << "the bar's own command item opens no pop-up";
}

TEST_F(DdePasteTest, ADisabledPasteIsNotPostedButTheTextStaysOnTheClipboard) {
    pasteItem().state = ui::MF_GRAYED | ui::MF_DISABLED;
    run("_ddeRequest Server T I _ddePaste", hwnd);
    EXPECT_EQ(boxes.clipboardText(), "hello");
    EXPECT_TRUE(window.commands.empty()) << "the first match decides; later Paste items are not tried";
}

TEST_F(DdePasteTest, TheWindowMayEnableTheItemWhenItsPopupOpens) {
    pasteItem().state = ui::MF_GRAYED | ui::MF_DISABLED;
    // The state has to be read after the pop-up message was sent; read earlier, the item would
    // still be grayed and nothing would be posted.
    window.onMessage = [&](Message message) {
        if (message == ui::WM_INITMENUPOPUP)
            pasteItem().state = 0;
    };
    run("_ddeRequest Server T I _ddePaste", hwnd);
    EXPECT_EQ(window.commands, std::vector<WParam>{0xE125});
}

TEST_F(DdePasteTest, WithoutDataOrWithoutAMenuNothingIsPosted) {
    // With no current data the player stops before it touches the clipboard or the window.
    run("_ddePaste", hwnd);
    EXPECT_TRUE(window.received.empty());
    EXPECT_EQ(boxes.clipboardText(), "");
    boxes.setWindowMenu(hwnd, nullptr);
    run("_ddeRequest Server T I _ddePaste", hwnd);
    EXPECT_TRUE(window.received.empty()) << "a window without a menu is not asked anything";
    EXPECT_EQ(boxes.clipboardText(), "hello");
    run("_ddeRequest Server T I _ddePaste", 0);
    EXPECT_EQ(boxes.clipboardText(), "hello");
}

} // namespace
} // namespace tarv::test
