/*
 * Joins clients and servers by direct calls, with no bus between them. FakeDdeNetwork hands out a
 * FakeClient, whose connect hands out a FakeConversation; both keep a reference to the network and
 * call it when destroyed, so it must outlive them. A transaction is recorded first, then the
 * service is looked up by name and answers before the call returns.
 */
#include "platform/dde/fake/fake_dde_network.h"

#include <algorithm>

namespace tarv::dde::fake {

namespace {

class FakeConversation final : public Conversation {
  public:
    FakeConversation(FakeDdeNetwork& network, std::string service, std::string topic)
        : m_network(network), m_service(std::move(service)), m_topic(std::move(topic)) {
        m_network.countConversation(+1);
    }
    ~FakeConversation() override { m_network.countConversation(-1); }

    Result<std::string> request(std::string_view item, Timeout timeout) override {
        // Recorded before the lookup, so a test also sees the transactions that fail; the time-out
        // is only noted, as nothing here waits.
        record(FakeDdeNetwork::Kind::Request, item, {}, timeout);
        // Looked up for each transaction and not kept from connect: after stopServing the
        // conversation gets the gone error, and a service served later under the same name takes
        // it over.
        const Service* service = m_network.find(m_service);
        if (!service)
            return gone();
        return service->request(m_topic, item);
    }

    Status poke(std::string_view item, std::string_view data, Timeout timeout) override {
        record(FakeDdeNetwork::Kind::Poke, item, data, timeout);
        const Service* service = m_network.find(m_service);
        if (!service)
            return gone();
        return service->poke(m_topic, item, data);
    }

    Status execute(std::string_view item, std::string_view command, Timeout timeout) override {
        record(FakeDdeNetwork::Kind::Execute, item, command, timeout);
        const Service* service = m_network.find(m_service);
        if (!service)
            return gone();
        // The item goes no further than the record; the handler gets the command alone.
        return service->execute(m_topic, command);
    }

  private:
    void record(FakeDdeNetwork::Kind kind, std::string_view item, std::string_view data, Timeout timeout) {
        m_network.record({kind, m_service, m_topic, std::string(item), std::string(data), timeout});
    }
    Error gone() const { return Error::withMessage("service \"" + m_service + "\" has gone"); }

    FakeDdeNetwork& m_network;
    std::string m_service;
    std::string m_topic;
};

class FakeClient final : public Client {
  public:
    explicit FakeClient(FakeDdeNetwork& network) : m_network(network) { m_network.countClient(+1); }
    ~FakeClient() override { m_network.countClient(-1); }

    Result<std::unique_ptr<Conversation>> connect(std::string_view service, std::string_view topic,
                                                  Timeout timeout) override {
        m_network.record(
            {FakeDdeNetwork::Kind::Connect, std::string(service), std::string(topic), {}, {}, timeout});
        const Service* served = m_network.find(service);
        if (!served)
            return Error::withMessage("no server of service \"" + std::string(service) + "\" is running");
        if (!served->hasTopic(topic))
            return Error::withMessage("service \"" + std::string(service) + "\" has no topic \"" +
                                      std::string(topic) + "\"");
        // Built only after both checks, so a failed connect leaves the count of open conversations
        // unchanged.
        return std::unique_ptr<Conversation>(
            new FakeConversation(m_network, std::string(service), std::string(topic)));
    }

  private:
    FakeDdeNetwork& m_network;
};

} // namespace

FakeDdeNetwork::FakeDdeNetwork() = default;
FakeDdeNetwork::~FakeDdeNetwork() = default;

void FakeDdeNetwork::serve(const Service& service) {
    // Serving the same Service twice thus leaves one entry, not two.
    stopServing(service.name());
    m_services.push_back(&service);
}

void FakeDdeNetwork::stopServing(std::string_view name) {
    std::erase_if(m_services, [&](const Service* s) { return sameName(s->name(), name); });
}

// Null when nobody serves the name, otherwise the pointer taken in serve, which the network does
// not own.
const Service* FakeDdeNetwork::find(std::string_view name) const {
    auto it = std::find_if(m_services.begin(), m_services.end(),
                           [&](const Service* s) { return sameName(s->name(), name); });
    return it == m_services.end() ? nullptr : *it;
}

Result<std::unique_ptr<Client>> FakeDdeNetwork::initialize() {
    // Counted before the error check: one failed and one successful call give 2 initializations
    // but 1 open client.
    ++m_initializations;
    if (m_initializeError)
        return *m_initializeError;
    return std::unique_ptr<Client>(new FakeClient(*this));
}

} // namespace tarv::dde::fake
