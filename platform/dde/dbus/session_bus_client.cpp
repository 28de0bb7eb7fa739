/*
 * Implements the client side of the port on one bus connection per client. connect() picks the
 * route by the form of the service name: a bus name goes to the gateway, another name to a server
 * object that is first asked whether it has the topic. A ServerConversation then sends the topic
 * along with each call, so the server needs no record of open conversations. Its calls pass
 * through call(), which translates transport failures, and the yes-or-no answers through
 * expectTrue().
 */
#include "platform/dde/dbus/session_bus_client.h"

#include "platform/dde/dbus/bus_names.h"
#include "platform/dde/dbus/gateway.h"
#include "platform/dde/dbus/sd_bus_call.h"

namespace tarv::dde::dbus {

namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The failure of a call to a server, in words that name the service.
Error serverError(const Error& error, std::string_view service, Timeout timeout) {
    // The new texts keep the errno of the old one. Other errors pass unchanged, among them the
    // message with which a server explains a failed request.
    if (isNoServer(error))
        return Error::withMessage("no server of service " + quoted(service) + " is running", error.code);
    if (isTimeout(error))
        return Error::withMessage("service " + quoted(service) + " did not answer within " +
                                      std::to_string(timeout.count()) + " ms",
                                  error.code);
    return error;
}

Result<bool> readBool(sd_bus_message* reply, std::string_view what) {
    // sd-bus stores a boolean as an int, so the address of a bool would be too small a target.
    int value = 0;
    if (int r = sd_bus_message_read(reply, "b", &value); r < 0)
        return busError(r, what);
    return value != 0;
}

class ServerConversation final : public Conversation {
  public:
    ServerConversation(sd_bus* bus, std::string busName, std::string service, std::string topic)
        : m_bus(bus), m_busName(std::move(busName)), m_service(std::move(service)),
          m_topic(std::move(topic)) {}

    Result<std::string> request(std::string_view item, Timeout timeout) override {
        // Copied to get a terminated string for sd-bus. The lambda may capture it by reference
        // because callMethod() runs it before returning.
        const std::string itemText(item);
        auto reply = call("Request", timeout, [&](sd_bus_message* m) {
            return sd_bus_message_append(m, "ss", m_topic.c_str(), itemText.c_str());
        });
        if (!reply)
            return reply.error();
        const char* text = nullptr;
        if (int r = sd_bus_message_read(reply->get(), "s", &text); r < 0)
            return busError(r, "cannot read the answer of " + quoted(m_service));
        // The characters belong to the reply, which is released on return, so they are copied out.
        return std::string(text);
    }

    Status poke(std::string_view item, std::string_view data, Timeout timeout) override {
        const std::string itemText(item);
        const std::string dataText(data);
        // The server reports a refused poke as false with no reason, so the text for it is
        // supplied here.
        return expectTrue(call("Poke", timeout,
                               [&](sd_bus_message* m) {
                                   return sd_bus_message_append(m, "sss", m_topic.c_str(), itemText.c_str(),
                                                                dataText.c_str());
                               }),
                          "did not take the data for " + quoted(item));
    }

    // The item is ignored: a server of this kind receives only the topic and the command.
    Status execute(std::string_view, std::string_view command, Timeout timeout) override {
        const std::string commandText(command);
        return expectTrue(call("Execute", timeout,
                               [&](sd_bus_message* m) {
                                   return sd_bus_message_append(m, "ss", m_topic.c_str(),
                                                                commandText.c_str());
                               }),
                          "did not carry out the command");
    }

  private:
    Result<MessagePtr> call(const char* member, Timeout timeout,
                            const std::function<int(sd_bus_message*)>& append) {
        auto reply = callMethod(m_bus, m_busName, std::string(kObjectPath), std::string(kInterface).c_str(),
                                member, timeout, append);
        if (!reply)
            return serverError(reply.error(), m_service, timeout);
        return reply;
    }

    // Tells three outcomes apart: the call failed, the answer was not a boolean, or the server
    // said no. Only the last uses refusal, which continues the sentence begun with the service's
    // name.
    Status expectTrue(Result<MessagePtr> reply, const std::string& refusal) {
        if (!reply)
            return reply.error();
        auto accepted = readBool(reply->get(), "cannot read the answer of " + quoted(m_service));
        if (!accepted)
            return accepted.error();
        if (!*accepted)
            return Error::withMessage("service " + quoted(m_service) + " " + refusal);
        return {};
    }

    // Borrowed from the SessionBusClient that made this conversation, so the client must outlive
    // it.
    sd_bus* m_bus;
    std::string m_busName;
    std::string m_service;
    std::string m_topic;
};

class SessionBusClient final : public Client {
  public:
    explicit SessionBusClient(BusPtr bus) : m_bus(std::move(bus)) {}

    Result<std::unique_ptr<Conversation>> connect(std::string_view service, std::string_view topic,
                                                  Timeout timeout) override {
        // Decided by the name alone, before anything is sent. The topic is then taken as an object
        // path and HasTopic is not called.
        if (isBusName(service))
            return connectGateway(m_bus.get(), service, topic, timeout);
        auto busName = busNameOf(service);
        if (!busName)
            return busName.error();
        const std::string topicText(topic);
        // Finds a missing server or an unknown topic at connection time instead of at the first
        // request. The reply also shows that the server is running its event loop.
        auto reply = callMethod(
            m_bus.get(), *busName, std::string(kObjectPath), std::string(kInterface).c_str(), "HasTopic",
            timeout, [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", topicText.c_str()); });
        if (!reply)
            return serverError(reply.error(), service, timeout);
        auto served = readBool(reply->get(), "cannot read the answer of " + quoted(service));
        if (!served)
            return served.error();
        if (!*served)
            return Error::withMessage("service " + quoted(service) + " has no topic " + quoted(topic));
        // The name worked out above is handed on, so later calls do not derive it again.
        return std::unique_ptr<Conversation>(
            new ServerConversation(m_bus.get(), std::move(*busName), std::string(service), topicText));
    }

  private:
    // The only owner of the connection: destroying the client flushes and closes it, also for the
    // conversations that came from it.
    BusPtr m_bus;
};

} // namespace

// Blocks until the bus has accepted the connection or m_timeout has passed, so a client that is
// returned can make calls at once.
Result<std::unique_ptr<Client>> SessionBusClients::initialize() {
    auto bus = openSessionBus(m_timeout);
    if (!bus)
        return bus.error();
    return std::unique_ptr<Client>(new SessionBusClient(std::move(*bus)));
}

} // namespace tarv::dde::dbus
