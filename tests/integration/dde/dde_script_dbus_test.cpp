// DDE scripts against servers of the server library on a private session bus: the script
// player on its own, and a macro compiled from text and played through RECORDER.
#include "platform/dde/dbus/session_bus_client.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/dde/dde_script_player.h"
#include "recorder/tarvhook.h"
#include "tests/integration/dde/child_process.h"
#include "tests/integration/dde/mute_bus.h"

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

constexpr const char* kDefault = "Error"; // the caption of a box that names none

struct Box {
    std::string text;
    std::string caption;
    friend bool operator==(const Box&, const Box&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails. The text
// is cut to 60 characters so that the 500-character case doesn't flood the log.
void PrintTo(const Box& box, std::ostream* out) {
    *out << "[" << box.caption << "] " << box.text.substr(0, 60);
}

class DdeScriptDbusTest : public ::testing::Test {
  protected:
    // The server process is a fixture member, so each test gets its own and pokes from one test
    // can't be seen by the next. A failed assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(server.ready()); }

    // Builds a new player and a new box recorder for each call, so the current data of one script
    // isn't there for the next; only what the server stores carries over between calls. The order
    // of the boxes is kept, as the comparisons depend on it.
    std::vector<Box> run(std::string_view script) {
        ui::ScriptedUi boxes;
        rec::DdeScriptPlayer player(clients, boxes);
        player.runScript(script, 0);
        std::vector<Box> shown;
        for (const ui::MessageBox& box : boxes.boxes())
            shown.push_back({box.text, box.caption});
        return shown;
    }

    // Reads an item back through a script: _ddeDebug shows the requested data in a box, and its
    // text is the result. The caption is dropped, so an error shown in a single box comes back as
    // that box's text. With no box or several, a marker such as "<0 boxes>" makes the failed
    // comparison readable.
    std::string request(const char* item) {
        std::string script = std::string("_ddeRequest TestServer Topic ") + item + " _ddeDebug";
        auto boxes = run(script);
        return boxes.size() == 1 ? boxes[0].text : "<" + std::to_string(boxes.size()) + " boxes>";
    }

    // Declared before the clients, so the clients are destroyed first, while the server process is
    // still there.
    ServerProcess server{{TARVEX_DDE_TEST_SERVER, "TestServer", "ServiceTen", "S", "--gateway"}};
    dde::dbus::SessionBusClients clients;
};

// Each script must give exactly the listed boxes in order; an empty list means it runs silently.
// The pairs show the rules: "_dde" must be lower case while the rest of a word may be in any case,
// failures are shown only after _ddeReport, and a second _ddeReport turns that off again. In the
// "long" case the server sends 600 characters and the box shows 500. In the last case the
// requested text is "fail", the one command the server refuses, so it's the execute that is
// reported, in the words used for a request.
TEST_F(DdeScriptDbusTest, ScriptsShowWhatTheyShouldAndNothingElse) {
    struct Case {
        const char* script;
        std::vector<Box> boxes;
    } cases[] = {
        {"_ddeRequest TestServer Topic greeting\r\n_ddeDebug", {{"hello", "DDE"}}},
        {"_ddeDebug", {{"There is no current data", kDefault}}},
        {"_DDEREQUEST TestServer Topic greeting _ddeDebug", {{"There is no current data", kDefault}}},
        {"_ddeREQUEST TestServer Topic greeting _ddeDebug", {{"hello", "DDE"}}},
        {"_ddePoke TestServer Topic note", {}},
        {"_ddeReport _ddePoke TestServer Topic note", {{"No data for _DDEPoke", kDefault}}},
        {"_ddeReport _ddeRequest Nobody Topic x", {{"DDE Connect Failed for Nobody Topic", kDefault}}},
        {"_ddeReport _ddeReport _ddeRequest Nobody Topic x", {}},
        {"_ddeReport _ddeRequest TestServer Topic missing",
         {{"DDE Request Failed for TestServer Topic missing", kDefault}}},
        {"_ddeRequest TestServer Topic greeting _ddeRequest TestServer Topic", {}},
        {"_ddeReport _ddeRequest TestServer Topic", {{"Error in running DDE macro.", kDefault}}},
        {"_ddeRequest ServiceTen Topic service _ddeDebug _ddeRequest S Topic service _ddeDebug",
         {{"ServiceTen", "DDE"}, {"S", "DDE"}}},
        {"_ddeRequest TestServer Topic long _ddeDebug", {{std::string(500, 'x'), "DDE"}}},
        {"_ddeReport _ddeRequest TestServer Topic failing _ddeExecute TestServer Topic Item",
         {{"DDE Request Failed for TestServer Topic Item", kDefault}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.boxes) << c.script;
}

TEST_F(DdeScriptDbusTest, ABusThatNeverAnswersFailsTheInitialisation) {
    MuteBus mute;
    ASSERT_TRUE(mute.listening());
    dde::dbus::SessionBusClients unanswered(dde::Timeout(200));
    ui::ScriptedUi boxes;
    rec::DdeScriptPlayer player(unanswered, boxes);
    player.runScript("_ddeReport _ddeRequest TestServer Topic greeting _ddeDebug", 0);
    // An assertion rather than an expectation, because the lines below index both boxes.
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, "TestServer");
    EXPECT_EQ(boxes.boxes()[0].caption, "DDE Initialize Failed");
    EXPECT_EQ(boxes.boxes()[1].text, "There is no current data") << "the run went on";
}

// The request makes "hello" the current data, the poke stores it under "copy", and the execute
// sends the same text as the command. The server's execute handler receives no item, so the word
// "ignored" has no effect there. A command that arrived twice would read back as two lines.
TEST_F(DdeScriptDbusTest, PokeAndExecuteSendTheCurrentData) {
    EXPECT_TRUE(run("_ddeRequest TestServer Topic greeting _ddePoke TestServer Topic copy "
                    "_ddeExecute TestServer Topic ignored")
                    .empty());
    EXPECT_EQ(request("copy"), "hello");
    EXPECT_EQ(request("executed"), "hello");
}

TEST_F(DdeScriptDbusTest, TheGatewayTakesAScriptToAnyBusService) {
    // Ends in a dot so that a member name can be appended directly. The three words stand where
    // server, topic and item stand in other scripts: bus name, object path, then interface and
    // member joined by a dot.
    const std::string player = "org.tarvex.test.Gateway /org/tarvex/test/Player org.tarvex.test.Player.";
    EXPECT_EQ(run("_ddeRequest " + player + "PlaybackStatus _ddeDebug"),
              (std::vector<Box>{{"Playing", "DDE"}}));
    // Writes the property through a poke; the next read must give "hello" instead of the initial
    // "Playing".
    EXPECT_TRUE(run("_ddeRequest TestServer Topic greeting _ddePoke " + player + "PlaybackStatus").empty());
    EXPECT_EQ(run("_ddeRequest " + player + "PlaybackStatus _ddeDebug"),
              (std::vector<Box>{{"hello", "DDE"}}));
    // Here the item names a method and the current data becomes its string argument, which the
    // service then offers as the property Said.
    EXPECT_TRUE(run("_ddeRequest TestServer Topic greeting _ddeExecute " + player + "Say").empty());
    EXPECT_EQ(run("_ddeRequest " + player + "Said _ddeDebug"), (std::vector<Box>{{"hello", "DDE"}}));
}

TEST_F(DdeScriptDbusTest, AMacroCompiledFromTextAndPlayedReachesTheServer) {
    const std::uint16_t client = RECORDERLOGON(16, 0, 0);
    ASSERT_NE(client, 0);
    std::string text =
        "_dde\r\n_ddeRequest TestServer Topic greeting\r\n_ddePoke TestServer Topic played\r\n";
    // The first element passes the client in; the second receives the number of the compiled
    // macro, which the play request below uses.
    std::uint16_t ids[2] = {client, 0};
    std::uint16_t range[2] = {};
    ASSERT_EQ(TEXTTOMACRO(text.data(), ids, range, 0, 0), TTM_OK);
    RecorderRequest play{};
    play.client = client;
    play.macro = ids[1];
    play.repeat = 1;
    // The request goes in by address as an integer, and kindPlayed is read from the same structure
    // afterwards. The next request checks the poke without waiting, so the script must have
    // finished when this call returns.
    EXPECT_EQ(RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&play)), RS_OK);
    EXPECT_EQ(play.kindPlayed, 5);
    EXPECT_EQ(request("played"), "hello");
    FREEMACROS(client);
}

} // namespace
} // namespace tarv::test
