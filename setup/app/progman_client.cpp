#include "setup/app/progman_client.h"

namespace tarv::setup {

// FIXME: the data-exchange port is not there yet; until it is, no server answers.
std::unique_ptr<ProgmanConversation> connectToProgman(const std::string&, const SetupInfo&,
                                                      const WelcomeAnswer&) {
    return nullptr;
}

} // namespace tarv::setup
