// The initial password typed in the welcome dialog, kept for the scheduler until it has a
// password file of its own: a salted hash record in "tarvex.ud1" of the data directory.
#pragma once

#include "setup/flow/install_flow.h"

#include <string>

namespace tarv::setup {

inline constexpr std::string_view kInitialPasswordName = "tarvex.ud1";

class InitialPasswordStore final : public PasswordStore {
  public:
    explicit InitialPasswordStore(std::string dataDirectory) : m_dataDirectory(std::move(dataDirectory)) {}

    // An empty password stores nothing and leaves an earlier file alone.
    Status store(const std::string& password, Manifest& manifest) override;

  private:
    std::string m_dataDirectory;
};

} // namespace tarv::setup
