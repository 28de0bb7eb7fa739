/*
 * Finds a progman program and opens a conversation with its server. connectToProgman first tries a
 * server that is already running, and only when that fails starts the program and polls until the
 * wait is over. The client and the conversation then pass together into one object, which owns
 * both until the caller drops it. Failures on the way give null, not an error text.
 */
#include "setup/app/progman_client.h"

#include "platform/core/files.h"
#include "platform/shell/command_start.h"

#include <thread>
#include <unistd.h>

namespace tarv::setup {

namespace {

constexpr std::string_view kProgman = "PROGMAN";
constexpr std::string_view kProgmanProgram = "progman";
constexpr dde::Timeout kConnectTimeout{2000};
constexpr std::chrono::milliseconds kRetryPause{50};

class DdeProgmanConversation final : public ProgmanConversation {
  public:
    DdeProgmanConversation(std::unique_ptr<dde::Client> client,
                           std::unique_ptr<dde::Conversation> conversation)
        : m_client(std::move(client)), m_conversation(std::move(conversation)) {}
    // The conversation must end before the client it was opened on. Member order would do the
    // same; the explicit reset keeps it so if the members are ever reordered.
    ~DdeProgmanConversation() override { m_conversation.reset(); }

    // A server that never answers must not hold setup for ever: each command has the
    // transaction time-out of the port.
    bool execute(std::string_view command) override {
        return m_conversation->execute("", command, dde::kTransactionTimeout).ok();
    }

  private:
    std::unique_ptr<dde::Client> m_client;
    std::unique_ptr<dde::Conversation> m_conversation;
};

bool isExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string progmanProgram(const std::string& sourceDirectory, const SetupInfo& info,
                           const WelcomeAnswer& answer) {
    // The destination is looked at only when the file table lists progman, since installedPath
    // works from that table.
    if (info.findFile(kProgmanProgram)) {
        std::string installed = installedPath(answer.destination, info, kProgmanProgram);
        if (isExecutable(installed))
            return installed;
    }
    std::string beside = files::joinPath(sourceDirectory, kProgmanProgram);
    if (isExecutable(beside))
        return beside;
    return std::string(kProgmanProgram);
}

std::unique_ptr<ProgmanConversation> connectToProgman(dde::ClientFactory& clients,
                                                      const ProgmanStart& start) {
    Result<std::unique_ptr<dde::Client>> client = clients.initialize();
    if (!client)
        return nullptr;
    // The client is moved out only after a connection succeeds, so a failed try leaves it usable
    // for the next one. After a success the lambda must not be called again.
    auto tryConnect = [&]() -> std::unique_ptr<ProgmanConversation> {
        Result<std::unique_ptr<dde::Conversation>> conversation =
            (*client)->connect(kProgman, kProgman, kConnectTimeout);
        if (!conversation)
            return nullptr;
        return std::make_unique<DdeProgmanConversation>(std::move(*client), std::move(*conversation));
    };
    if (auto conversation = tryConnect())
        return conversation;
    std::vector<std::string> arguments{start.program};
    if (!startDetached(arguments, "/"))
        return nullptr;
    // A steady clock, so setting the system time does not change the wait. The deadline is tested
    // before each try, not during it: with a wait of 10000 ms, a try begun at 9990 ms may last its
    // own 2000 ms more.
    auto deadline = std::chrono::steady_clock::now() + start.wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto conversation = tryConnect())
            return conversation;
        std::this_thread::sleep_for(kRetryPause);
    }
    return nullptr;
}

} // namespace tarv::setup
