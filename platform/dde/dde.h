// The data exchange port: conversations with servers named by a service and a topic, in which
// a client asks for an item's text (request), hands an item a text (poke) or sends a command
// (execute). Every transaction carries its own time-out; failures come back as results.
//
// Writing a server: describe the service once, then hand it to a backend that serves it.
//
//     tarv::dde::Service progman("PROGMAN");
//     progman.addTopic("PROGMAN", {.execute = [&](std::string_view command) -> tarv::Status {
//         return groups.run(command); // an Error makes the client's execute fail
//     }});
//     auto server = tarv::dde::dbus::DdeServer::start(loop, progman); // loop: the program's EventLoop
//     if (!server)
//         return fail(server.error().message); // no session bus, or another program serves PROGMAN
//     // Run the loop: each transaction calls one handler on the loop's thread, one at a time.
//
// The Service must outlive its server; topics may be added or removed while it is served. A
// missing handler refuses its kind of transaction; a handler that throws fails it with the
// exception's text, and the server serves on. Unit tests serve the same Service in process
// with fake::FakeDdeNetwork and talk to it through that network's clients. Service and topic
// names match without regard to ASCII case, as DDE names did; items, data and commands reach the
// handlers exactly as sent. Texts are UTF-8; the session bus refuses anything else.
#pragma once

#include "platform/core/result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::dde {

using Timeout = std::chrono::milliseconds;

// How long a client waits for any one answer.
inline constexpr Timeout kTransactionTimeout{10000};

// A connected conversation. Destroying it disconnects; it must not outlive its Client.
class Conversation {
  public:
    virtual ~Conversation();

    virtual Result<std::string> request(std::string_view item, Timeout timeout) = 0;
    virtual Status poke(std::string_view item, std::string_view data, Timeout timeout) = 0;
    // Servers of this system ignore the item; the session-bus gateway takes it as the method.
    virtual Status execute(std::string_view item, std::string_view command, Timeout timeout) = 0;
};

// An initialised client instance. Destroying it uninitialises.
class Client {
  public:
    virtual ~Client();

    // Succeeds when a server of the service answers and serves the topic.
    virtual Result<std::unique_ptr<Conversation>> connect(std::string_view service, std::string_view topic,
                                                          Timeout timeout) = 0;
};

// The port itself: where client instances come from.
class ClientFactory {
  public:
    virtual ~ClientFactory();

    virtual Result<std::unique_ptr<Client>> initialize() = 0;
};

// The braces let a server name only the handlers it has: {.execute = ...}.
struct TopicHandlers {
    std::function<Result<std::string>(std::string_view item)> request{};
    std::function<Status(std::string_view item, std::string_view data)> poke{};
    std::function<Status(std::string_view command)> execute{};
};

// A server's side of a service: its topics and what they answer. Backends call request(),
// poke() and execute() for every transaction that reaches them.
class Service {
  public:
    explicit Service(std::string name);

    const std::string& name() const { return m_name; }

    // Replaces a topic of the same name.
    void addTopic(std::string topic, TopicHandlers handlers);
    void removeTopic(std::string_view topic);
    bool hasTopic(std::string_view topic) const;

    // The handler's answer; an error when the topic or its handler is missing.
    Result<std::string> request(std::string_view topic, std::string_view item) const;
    Status poke(std::string_view topic, std::string_view item, std::string_view data) const;
    Status execute(std::string_view topic, std::string_view command) const;

  private:
    struct Topic {
        std::string name;
        TopicHandlers handlers;
    };
    const Topic* find(std::string_view topic) const;

    std::string m_name;
    std::vector<Topic> m_topics;
};

// Service and topic names are the same when they differ only in ASCII case.
bool sameName(std::string_view a, std::string_view b);

} // namespace tarv::dde
