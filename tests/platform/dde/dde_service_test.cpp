/*
 * Tests the DDE layer in process, with no bus running. A Service finds a topic by name and passes
 * request, poke and execute calls to that topic's handlers, turning a missing topic, a missing
 * handler or an exception into an error result. The bus name tests cover how a service name
 * becomes a D-Bus name, and the fake network connects clients to a Service and records what they
 * do.
 */
#include "platform/dde/dbus/bus_names.h"
#include "platform/dde/dde.h"
#include "platform/dde/fake/fake_dde_network.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tarv::test {

using namespace tarv::dde;
namespace {

TEST(DdeService, TopicsMatchWithoutRegardToCaseAndAnswerThroughTheirHandlers) {
    Service service("Books");
    std::string poked;
    // Handlers are optional. This topic leaves out execute, so a command to it fails with an error
    // that names the topic, not with a call through an empty handler.
    service.addTopic("Shelf", {.request = [](std::string_view item) -> Result<std::string> {
                                   return "value of " + std::string(item);
                               },
                               .poke = [&](std::string_view item, std::string_view data) -> Status {
                                   poked = std::string(item) + "=" + std::string(data);
                                   return {};
                               }});
    EXPECT_TRUE(service.hasTopic("SHELF"));
    EXPECT_FALSE(service.hasTopic("Shelves"));
    auto answer = service.request("shelf", "Title");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, "value of Title") << "items reach the handler as sent";
    EXPECT_TRUE(service.poke("sHeLf", "a", "b").ok());
    EXPECT_EQ(poked, "a=b");

    auto missingHandler = service.execute("Shelf", "[Go()]");
    ASSERT_FALSE(missingHandler.ok());
    EXPECT_EQ(missingHandler.error().message, "topic \"Shelf\" takes no commands");
    auto missingTopic = service.request("Desk", "x");
    ASSERT_FALSE(missingTopic.ok());
    EXPECT_EQ(missingTopic.error().message, "service \"Books\" has no topic \"Desk\"");
}

TEST(DdeService, AHandlerThatThrowsFailsItsTransactionAndNothingElse) {
    Service service("S");
    service.addTopic("T", {.request = [](std::string_view item) -> Result<std::string> {
                               if (item == "bad")
                                   throw std::runtime_error("no such row");
                               return std::string("row");
                           },
                           .poke = [](std::string_view, std::string_view) -> Status { throw 42; },
                           .execute = [](std::string_view command) -> Status {
                               // For "x" this throws std::invalid_argument, whose text in
                               // libstdc++ is just "stoi"; that text ends up after the colon in
                               // the error message.
                               std::stoi(std::string(command));
                               return {};
                           }});
    // Folds both result types, the one with a string and the plain Status, into one string to
    // compare; "<ok>" stands for success.
    auto failure = [](const auto& result) {
        return result.ok() ? std::string("<ok>") : result.error().message;
    };
    EXPECT_EQ(failure(service.request("T", "bad")), "the handler of topic \"T\" failed: no such row");
    // The handler throws an int, which carries no text, so the message ends at "failed" with no
    // colon or detail.
    EXPECT_EQ(failure(service.poke("T", "i", "d")), "the handler of topic \"T\" failed");
    // The topic was added as "T" but called as "t", and the error quotes the caller's spelling.
    EXPECT_EQ(failure(service.execute("t", "x")), "the handler of topic \"t\" failed: stoi");
    EXPECT_EQ(failure(service.execute("t", "12")), "<ok>");
    auto after = service.request("T", "good");
    ASSERT_TRUE(after.ok()) << "the topic serves on";
    EXPECT_EQ(*after, "row");
}

TEST(DdeService, AHandlerMayReplaceItsOwnTopicWhileItRuns) {
    Service service("S");
    // The handler replaces the topic that holds it and then goes on to read its argument. The
    // service must therefore keep the running handler alive until it returns, and its result still
    // counts: the first call succeeds, the second meets the empty replacement.
    service.addTopic("T", {.execute = [&](std::string_view command) -> Status {
                         service.addTopic("T", {});
                         return command == "ok" ? Status{} : Status{Error::withMessage("no")};
                     }});
    EXPECT_TRUE(service.execute("T", "ok").ok());
    EXPECT_FALSE(service.execute("T", "ok").ok()) << "the replacement takes no commands";
    service.removeTopic("t");
    EXPECT_FALSE(service.hasTopic("T"));
}

TEST(DdeBusNames, ServicesBecomeOneValidNameElement) {
    // Capitals are lowered, while lower-case letters, hyphens and digits after the start stay.
    // Other bytes become an underscore and two hex digits, so a space gives _20 and the two UTF-8
    // bytes of an accented e give _c3_a9. The underscore is escaped too, as _5f, or "a_20" and "a
    // 0"-like names could run together. A leading 7 becomes _37 because an element of a bus name
    // may not begin with a digit.
    struct Case {
        const char* service;
        const char* busName;
    } cases[] = {
        {"PROGMAN", "org.tarvex.dde.progman"}, {"progman", "org.tarvex.dde.progman"},
        {"My App", "org.tarvex.dde.my_20app"}, {"a_b-c9", "org.tarvex.dde.a_5fb-c9"},
        {"7up", "org.tarvex.dde._37up"},       {"\xc3\xa9t\xc3\xa9", "org.tarvex.dde._c3_a9t_c3_a9"},
    };
    for (const Case& c : cases) {
        auto name = dbus::busNameOf(c.service);
        ASSERT_TRUE(name.ok()) << c.service;
        EXPECT_EQ(*name, c.busName);
    }
    EXPECT_FALSE(dbus::busNameOf("").ok());
    EXPECT_TRUE(dbus::isBusName("org.mpris.MediaPlayer2.vlc"));
    EXPECT_FALSE(dbus::isBusName("PROGMAN"));
    // A name with a dot already reads as a full bus name, so as a service name it is refused and
    // not escaped.
    for (const char* dotted : {"My.App", ".", "org.mpris.MediaPlayer2.vlc"}) {
        EXPECT_TRUE(dbus::isBusName(dotted)) << dotted;
        EXPECT_FALSE(dbus::busNameOf(dotted).ok()) << dotted << ": no server could be reached under it";
    }
}

TEST(DdeBusNames, NamesLongerThanTheBusTakesAreRefused) {
    // The bus takes 255 characters: 15 for the prefix leave 240, and an escaped byte takes 3.
    struct Case {
        std::string service;
        bool fits;
    } cases[] = {
        {std::string(240, 'x'), true},
        {std::string(241, 'x'), false},
        {std::string(80, ' '), true},
        {std::string(80, ' ') + "x", false},
    };
    // The limit applies to the escaped length: 80 spaces become 240 characters and fit, while one
    // more letter makes 241 and fails though the input is only 81 bytes.
    for (const Case& c : cases) {
        auto name = dbus::busNameOf(c.service);
        EXPECT_EQ(name.ok(), c.fits) << c.service.size() << " bytes";
        if (name.ok()) {
            EXPECT_EQ(name->size(), 255u);
        }
    }
}

TEST(FakeDdeNetwork, ConnectsToServedTopicsAndCountsWhatIsOpen) {
    fake::FakeDdeNetwork network;
    Service service("Server");
    service.addTopic("Topic",
                     {.request = [](std::string_view) -> Result<std::string> { return std::string("x"); }});
    network.serve(service);
    {
        // Leaving this block destroys the conversation before the client that opened it, and both
        // counts must then be back at 0.
        auto client = network.initialize();
        ASSERT_TRUE(client.ok());
        // A connection needs a served service and a topic it has; either one missing fails and
        // leaves no conversation open, as the count of 1 below confirms.
        EXPECT_FALSE((*client)->connect("Nobody", "Topic", kTransactionTimeout).ok());
        EXPECT_FALSE((*client)->connect("Server", "Other", kTransactionTimeout).ok());
        auto conversation = (*client)->connect("SERVER", "topic", kTransactionTimeout);
        ASSERT_TRUE(conversation.ok());
        EXPECT_EQ(network.openConversations(), 1);
        auto answer = (*conversation)->request("i", Timeout(250));
        ASSERT_TRUE(answer.ok());
        EXPECT_EQ(*answer, "x");
        EXPECT_EQ(network.transactions().back().timeout, Timeout(250));
    }
    EXPECT_EQ(network.openConversations(), 0);
    EXPECT_EQ(network.openClients(), 0);
    network.failInitialize(Error::withMessage("no bus"));
    EXPECT_FALSE(network.initialize().ok());
    // A failed attempt counts as well: one success and one failure make 2.
    EXPECT_EQ(network.initializations(), 2);
}

} // namespace
} // namespace tarv::test
