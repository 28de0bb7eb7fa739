// Test backend of the dde port: servers and clients in one process. Transactions call the
// served Service at once and are recorded with their time-outs; instances and conversations
// are counted, so a test can see that each was closed again.
#pragma once

#include "platform/dde/dde.h"

#include <optional>
#include <string>
#include <vector>

namespace tarv::dde::fake {

class FakeDdeNetwork final : public ClientFactory {
  public:
    enum class Kind { Connect, Request, Poke, Execute };
    struct Transaction {
        Kind kind;
        std::string service;
        std::string topic;
        std::string item; // the command of an execute is in data
        std::string data;
        Timeout timeout;
    };

    FakeDdeNetwork();
    ~FakeDdeNetwork() override;

    // The service must outlive its serving; a later service of the same name replaces it.
    void serve(const Service& service);
    void stopServing(std::string_view name);

    // While set, initialize() fails with the error.
    void failInitialize(std::optional<Error> error) { m_initializeError = std::move(error); }

    const std::vector<Transaction>& transactions() const { return m_transactions; }
    void clearTransactions() { m_transactions.clear(); }
    int initializations() const { return m_initializations; }
    int openClients() const { return m_openClients; }
    int openConversations() const { return m_openConversations; }

    Result<std::unique_ptr<Client>> initialize() override;

    // For the backend's own classes.
    const Service* find(std::string_view name) const;
    void record(Transaction transaction) { m_transactions.push_back(std::move(transaction)); }
    void countClient(int change) { m_openClients += change; }
    void countConversation(int change) { m_openConversations += change; }

  private:
    std::vector<const Service*> m_services;
    std::optional<Error> m_initializeError;
    std::vector<Transaction> m_transactions;
    int m_initializations = 0;
    int m_openClients = 0;
    int m_openConversations = 0;
};

} // namespace tarv::dde::fake
