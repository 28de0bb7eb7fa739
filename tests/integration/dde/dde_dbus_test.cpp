/*
 * Tests DDE conversations over the session bus from both ends: a client talking to a separate
 * server program, the command-line client run as a program, and servers started inside the test.
 * DdeDbusTest begins each test with a fresh server process and client. InProcessServerTest keeps
 * the event loop in the test and turns it while the command-line client runs. SilentServer and
 * MuteBus stand for a server and a bus that never answer, so that the time-outs can be checked by
 * their messages.
 */
#include "platform/core/poll_event_loop.h"
#include "platform/dde/dbus/dde_server.h"
#include "platform/dde/dbus/session_bus_client.h"
#include "tests/integration/dde/child_process.h"
#include "tests/integration/dde/mute_bus.h"

#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace tarv::test {

using namespace tarv::dde;
namespace {

using test::MuteBus;
using test::ProgramRun;
using test::runProgram;
using test::ServerProcess;

// The paths of both programs come from the build. kPlayer is an object path, which serves as the
// topic when the service is a plain bus name.
constexpr const char* kServer = TARVEX_DDE_TEST_SERVER;
constexpr const char* kCli = TARVEX_DDE_CLI;
constexpr const char* kPlayer = "/org/tarvex/test/Player";

// The server member is constructed, and has said it is ready or failed to, before SetUp runs.
// Members go in reverse order, so the client is destroyed before the SessionBusClients it came
// from, and the server process ends last.
class DdeDbusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        auto opened = clients.initialize();
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        client = std::move(*opened);
    }

    // Returns null after recording the failure, so callers assert on the pointer before they use
    // it.
    std::unique_ptr<Conversation> connect(std::string_view service, std::string_view topic) {
        auto conversation = client->connect(service, topic, kTransactionTimeout);
        EXPECT_TRUE(conversation.ok()) << conversation.error().message;
        return conversation.ok() ? std::move(*conversation) : nullptr;
    }

    // A failed request yields a marker text, so the caller's comparison fails readably and no
    // missing value is touched.
    std::string request(Conversation& conversation, std::string_view item) {
        auto text = conversation.request(item, kTransactionTimeout);
        EXPECT_TRUE(text.ok()) << item << ": " << text.error().message;
        return text.ok() ? *text : "<failed>";
    }

    ServerProcess server{{kServer, "TestServer", "--gateway"}};
    dbus::SessionBusClients clients;
    std::unique_ptr<Client> client;
};

// Owns a service's bus name and never reads its connection, as a server that hangs would.
class SilentServer {
  public:
    // The name is requested with a blocking call, so once owned() is true clients can find it.
    // After that nothing processes the connection, and calls sent to the name stay unanswered. If
    // the bus cannot be opened, owned() stays false.
    explicit SilentServer(const char* busName) {
        if (sd_bus_open_user(&m_bus) >= 0)
            m_owned = sd_bus_request_name(m_bus, busName, 0) >= 0;
    }
    ~SilentServer() { sd_bus_flush_close_unref(m_bus); }
    bool owned() const { return m_owned; }

  private:
    sd_bus* m_bus = nullptr;
    bool m_owned = false;
};

// The names are written in other cases here than in the tests below, which shows that service and
// topic are matched without regard to case.
TEST_F(DdeDbusTest, AServedTopicAnswersRequestsPokesAndExecutes) {
    auto conversation = connect("testserver", "TOPIC");
    ASSERT_TRUE(conversation);
    EXPECT_EQ(request(*conversation, "greeting"), "hello");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "d" would become part of \xa9.
    EXPECT_TRUE(conversation
                    ->poke("colour",
                           "r\xc3\xa9"
                           "d",
                           kTransactionTimeout)
                    .ok());
    EXPECT_EQ(request(*conversation, "colour"), "r\xc3\xa9"
                                                "d");
    EXPECT_TRUE(conversation->execute("", "[Open(x)]", kTransactionTimeout).ok());
    EXPECT_EQ(request(*conversation, "executed"), "[Open(x)]");
}

// The messages are compared in full because the client has to pass on what the server said, such
// as the name of the missing item, and not a general failure.
TEST_F(DdeDbusTest, RefusalsComeBackAsErrorsWithTheServersWords) {
    auto conversation = connect("TestServer", "Topic");
    ASSERT_TRUE(conversation);
    auto missing = conversation->request("nothing", kTransactionTimeout);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "no item \"nothing\"");
    auto readOnly = conversation->poke("readonly", "x", kTransactionTimeout);
    ASSERT_FALSE(readOnly.ok());
    EXPECT_EQ(readOnly.error().message, "service \"TestServer\" did not take the data for \"readonly\"");
    EXPECT_FALSE(conversation->execute("", "fail", kTransactionTimeout).ok());
    EXPECT_FALSE(conversation->poke("x", "\xff", kTransactionTimeout).ok()) << "the bus carries UTF-8 only";
}

// A service name without a dot is looked up as a DDE service. One with a dot is taken as a bus
// name, and its topic must then be an object path. The rows cover a missing peer, a missing topic
// and malformed names for both kinds.
TEST_F(DdeDbusTest, ConnectingNeedsARunningServerThatServesTheTopic) {
    struct Case {
        const char* service;
        const char* topic;
        const char* message;
    } cases[] = {
        {"Nobody", "Topic", "no server of service \"Nobody\" is running"},
        {"TestServer", "Other", "service \"TestServer\" has no topic \"Other\""},
        {"", "Topic", "a service needs a name"},
        {"org.tarvex.nobody", "/x", "no program owns the bus name \"org.tarvex.nobody\""},
        {"org.tarvex.test.Gateway", "not/a/path", "topic \"not/a/path\" is not an object path"},
        {"org..bad", "/x", "\"org..bad\" is not a bus name"},
    };
    for (const Case& c : cases) {
        auto conversation = client->connect(c.service, c.topic, kTransactionTimeout);
        ASSERT_FALSE(conversation.ok()) << c.service;
        EXPECT_EQ(conversation.error().message, c.message);
    }
}

TEST_F(DdeDbusTest, AServerThatDoesNotAnswerTimesOut) {
    // The service "Silent" is reached under the lower-case bus name taken here. Connecting
    // therefore finds an owner, and what fails is the wait for its answer, not the lookup.
    SilentServer silent("org.tarvex.dde.silent");
    ASSERT_TRUE(silent.owned());
    auto conversation = client->connect("Silent", "Topic", Timeout(200));
    ASSERT_FALSE(conversation.ok());
    EXPECT_EQ(conversation.error().message, "service \"Silent\" did not answer within 200 ms");
}

// A stopped bus daemon still takes connections; nothing may wait on it beyond its time-out.
TEST(DdeSessionBus, ABusThatNeverAnswersIsGivenUpAfterTheTimeOut) {
    // The mute bus has to stay alive for all three attempts below: a client, a server and the
    // command-line program, each with a short time-out of its own.
    MuteBus mute;
    ASSERT_TRUE(mute.listening());
    auto client = dbus::SessionBusClients(Timeout(200)).initialize();
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.error().message, "the session bus did not answer within 200 ms");

    PollEventLoop loop;
    Service service("Mute");
    auto server = dbus::DdeServer::start(loop, service, Timeout(200));
    ASSERT_FALSE(server.ok());
    EXPECT_EQ(server.error().message, "the session bus did not answer within 200 ms");

    // The 30 seconds only guard against a hang. A run killed at that limit would have exit code
    // -1, which cannot be mistaken for the expected 1.
    ProgramRun cli =
        runProgram({kCli, "--timeout", "300", "request", "S", "T", "I"}, std::chrono::seconds(30));
    EXPECT_EQ(cli.exitCode, 1) << "it did not end by itself within 30 s";
    EXPECT_EQ(cli.err, "tarvex-dde: the session bus did not answer within 300 ms\n");
}

// "TESTSERVER" collides with the running "TestServer", since case does not tell services apart. A
// different name can be served beside it from this process.
TEST_F(DdeDbusTest, OnlyOneProgramServesAService) {
    PollEventLoop loop;
    Service second("TESTSERVER");
    auto refused = dbus::DdeServer::start(loop, second);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "another program serves \"TESTSERVER\" already");
    Service other("Other Service");
    auto served = dbus::DdeServer::start(loop, other);
    ASSERT_TRUE(served.ok()) << served.error().message;
    // The bus name is the service name in lower case, with the space written as an underscore and
    // its hex code 20.
    EXPECT_EQ((*served)->busName(), "org.tarvex.dde.other_20service");
    EXPECT_TRUE((*served)->isConnected());
    Service dotted("Other.Service");
    auto unreachable = dbus::DdeServer::start(loop, dotted);
    ASSERT_FALSE(unreachable.ok()) << "clients would look for the bus name Other.Service";
    EXPECT_EQ(unreachable.error().message,
              "the service name \"Other.Service\" has a dot, which makes it a bus name of its own");
}

// Shows the text form of each property type: numbers and booleans in plain words, a list with one
// element per line, a dictionary as key=value lines. The item must name the interface as well as
// the property, so "PlaybackStatus" alone is refused.
TEST_F(DdeDbusTest, TheGatewayReadsPropertiesOfABusServiceAsText) {
    auto player = connect("org.tarvex.test.Gateway", kPlayer);
    ASSERT_TRUE(player);
    struct Case {
        const char* property;
        const char* text;
    } cases[] = {
        {"PlaybackStatus", "Playing"},
        {"Volume", "0.5"},
        {"Track", "3"},
        {"Shuffle", "false"},
        {"Tags", "rock\nlive"},
        {"Metadata", "xesam:title=Song\nxesam:year=1992"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(request(*player, std::string("org.tarvex.test.Player.") + c.property), c.text);
    auto unknown = player->request("org.tarvex.test.Player.Nothing", kTransactionTimeout);
    EXPECT_FALSE(unknown.ok());
    auto notAnItem = player->request("PlaybackStatus", kTransactionTimeout);
    ASSERT_FALSE(notAnItem.ok());
    EXPECT_EQ(notAnItem.error().message, "item \"PlaybackStatus\" is not interface.property");
}

// The rows run in order on one player, and "after" is the value once that row is done. A refused
// poke must leave the earlier value: Track takes -2147483648, refuses 2147483648, one above the
// largest 32-bit signed integer, and still reads -2147483648. Booleans take TRUE and 0 but not
// "yes", and neither the property Said nor the list Tags accepts text.
TEST_F(DdeDbusTest, TheGatewaySetsPropertiesFromTextOfTheirType) {
    auto player = connect("org.tarvex.test.Gateway", kPlayer);
    ASSERT_TRUE(player);
    struct Case {
        const char* property;
        const char* poked;
        bool taken;
        const char* after;
    } cases[] = {
        {"PlaybackStatus", "Paused", true, "Paused"},
        {"Track", "12", true, "12"},
        {"Track", "-2147483648", true, "-2147483648"},
        {"Track", "2147483648", false, "-2147483648"},
        {"Track", "twelve", false, "-2147483648"},
        {"Shuffle", "TRUE", true, "true"},
        {"Shuffle", "0", true, "false"},
        {"Shuffle", "yes", false, "false"},
        {"Volume", "0.25", true, "0.25"},
        {"Said", "x", false, ""},
        {"Tags", "x", false, "rock\nlive"},
    };
    for (const Case& c : cases) {
        const std::string item = std::string("org.tarvex.test.Player.") + c.property;
        EXPECT_EQ(player->poke(item, c.poked, kTransactionTimeout).ok(), c.taken)
            << c.property << " " << c.poked;
        // Read back after refusals too, so a value that was rejected but stored all the same would
        // show.
        EXPECT_EQ(request(*player, item), c.after) << c.property;
    }
}

// For a bus service the item names the method and the command becomes its argument. The property
// Said then returns the text, which proves that the argument arrived. An unknown method and an
// empty item both fail.
TEST_F(DdeDbusTest, TheGatewayCallsAMethodWithTheCommand) {
    auto player = connect("org.tarvex.test.Gateway", kPlayer);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->execute("org.tarvex.test.Player.Say", "hi there", kTransactionTimeout).ok());
    EXPECT_EQ(request(*player, "org.tarvex.test.Player.Said"), "hi there");
    EXPECT_FALSE(player->execute("org.tarvex.test.Player.Shout", "x", kTransactionTimeout).ok());
    EXPECT_FALSE(player->execute("", "x", kTransactionTimeout).ok()) << "the method is named by the item";
}

// The rows share one server and build on each other: "note" is poked and then requested,
// "executed" returns the command of the row before, and Said the word passed to Say. Exit code 0
// means done, 1 a failed transaction and 2 wrong usage.
TEST_F(DdeDbusTest, TheCommandLineClientPrintsTheAnswerOrSaysWhatFailed) {
    // Needed by the row that asks the service "Silent", which must find an owner and then time out
    // after 300 ms.
    SilentServer silent("org.tarvex.dde.silent");
    ASSERT_TRUE(silent.owned());
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* out;
        const char* err; // the start of what it writes there
    } cases[] = {
        {{"request", "TestServer", "Topic", "greeting"}, 0, "hello\n", ""},
        {{"poke", "TestServer", "Topic", "note", "a b"}, 0, "", ""},
        {{"request", "TestServer", "Topic", "note"}, 0, "a b\n", ""},
        {{"execute", "TestServer", "Topic", "[Go()]"}, 0, "", ""},
        {{"request", "TestServer", "Topic", "executed"}, 0, "[Go()]\n", ""},
        {{"request", "org.tarvex.test.Gateway", kPlayer, "org.tarvex.test.Player.Track"}, 0, "3\n", ""},
        {{"execute", "org.tarvex.test.Gateway", kPlayer, "cli", "org.tarvex.test.Player.Say"}, 0, "", ""},
        {{"request", "org.tarvex.test.Gateway", kPlayer, "org.tarvex.test.Player.Said"}, 0, "cli\n", ""},
        {{"request", "Nobody", "Topic", "x"},
         1,
         "",
         "tarvex-dde: no server of service \"Nobody\" is running\n"},
        {{"request", "TestServer", "Topic", "nothing"}, 1, "", "tarvex-dde: no item \"nothing\"\n"},
        {{"--timeout", "300", "request", "Silent", "Topic", "x"},
         1,
         "",
         "tarvex-dde: service \"Silent\" did not answer within 300 ms\n"},
        {{"request", "TestServer", "Topic"}, 2, "", "tarvex-dde: wrong number of arguments for request\n"},
        {{"fetch", "a", "b", "c"}, 2, "", "tarvex-dde: unknown transaction fetch\n"},
        {{"--timeout", "0", "request", "a", "b", "c"}, 2, "", "tarvex-dde: the time-out must be"},
        {{"--version"}, 0, "tarvex-dde (Tarvex Plus) " TARVEX_VERSION "\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[0];
        // Only the beginning is compared, because usage errors may be followed by more text. An
        // empty expectation therefore asks nothing of the error output; the exit code covers those
        // rows.
        EXPECT_EQ(run.err.substr(0, std::strlen(c.err)), c.err) << c.args[0];
    }
    ProgramRun help = runProgram({kCli, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(help.out.rfind("Usage: tarvex-dde", 0), 0u);
}

// A server in this process, answering the command-line client while the test turns its loop.
class InProcessServerTest : public ::testing::Test {
  protected:
    // Server and test share one thread. The step turns the loop while the program runs; without it
    // the program would wait for an answer nobody sends until its 5000 ms are over.
    ProgramRun cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv{kCli, "--timeout", "5000"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv, std::chrono::seconds(30), [&] { loop.processEvents(5); });
    }

    // Loop and service are members, so they outlive the servers that the tests start on them as
    // local variables.
    PollEventLoop loop;
    Service service{"Local"};
};

// The handler turns the same loop that called it, so the server is re-entered before its answer is
// out. The command must still be answered, and a later request must work as usual.
TEST_F(InProcessServerTest, AHandlerThatRunsANestedLoopIsAnsweredAndServingGoesOn) {
    int nestedTurns = 0;
    service.addTopic("T",
                     {.request = [](std::string_view) -> Result<std::string> { return std::string("here"); },
                      .execute = [&](std::string_view) -> Status {
                          // As a modal box would: the loop turns inside the handler.
                          for (int i = 0; i < 5; ++i, ++nestedTurns)
                              loop.processEvents(2);
                          return {};
                      }});
    auto server = dbus::DdeServer::start(loop, service);
    ASSERT_TRUE(server.ok()) << server.error().message;
    EXPECT_EQ(cli({"execute", "Local", "T", "x"}).exitCode, 0);
    // Five turns mean that the handler ran exactly once; a command delivered twice would have made
    // ten.
    EXPECT_EQ(nestedTurns, 5);
    ProgramRun after = cli({"request", "Local", "T", "i"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(after.out, "here\n");
}

// The exception must not escape through the event loop. Its text reaches the client behind the
// name of the topic, and the second request shows that the server survived.
TEST_F(InProcessServerTest, AHandlerThatThrowsIsAnsweredWithAFailureAndServingGoesOn) {
    service.addTopic("T", {.request = [](std::string_view item) -> Result<std::string> {
                         if (item == "bad")
                             throw std::runtime_error("no such row");
                         return std::string("row");
                     }});
    auto server = dbus::DdeServer::start(loop, service);
    ASSERT_TRUE(server.ok()) << server.error().message;
    ProgramRun failed = cli({"request", "Local", "T", "bad"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "tarvex-dde: the handler of topic \"T\" failed: no such row\n");
    ProgramRun after = cli({"request", "Local", "T", "good"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(after.out, "row\n");
}

TEST_F(InProcessServerTest, AHandlerMayEndItsOwnServer) {
    // Declared ahead of the handler, which captures it by reference, and filled in only after the
    // start has succeeded. No command can arrive in between, because the loop is not turned until
    // cli runs.
    std::unique_ptr<dbus::DdeServer> server;
    service.addTopic("T", {.execute = [&](std::string_view) -> Status {
                         // Destroys the server while its own handler is still on the stack. The
                         // answer to this command has to go out all the same, as the exit code 0
                         // below demands.
                         server.reset();
                         return {};
                     }});
    auto started = dbus::DdeServer::start(loop, service);
    ASSERT_TRUE(started.ok()) << started.error().message;
    server = std::move(*started);
    EXPECT_EQ(cli({"execute", "Local", "T", "quit"}).exitCode, 0) << "the command that ended it is answered";
    EXPECT_FALSE(server);
    // With the server gone its bus name is free again, so the next command fails at once with "no
    // server" and does not run into the time-out.
    ProgramRun gone = cli({"execute", "Local", "T", "x"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "tarvex-dde: no server of service \"Local\" is running\n");
}

} // namespace
} // namespace tarv::test
