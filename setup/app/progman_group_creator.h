// The Program Manager step as the flow calls it: a conversation with the progman server,
// and a record of the menu files and entries it made for this installation.
#pragma once

#include "setup/flow/install_flow.h"
#include "setup/progman/freedesktop_menu.h"
#include "setup/progman/program_group.h"

#include <functional>
#include <memory>

namespace tarv::setup {

class ProgmanGroupCreator final : public ProgramGroupCreator {
  public:
    // connect gives the conversation, or null when no server answers even after starting one.
    using Connect =
        std::function<std::unique_ptr<ProgmanConversation>(const SetupInfo&, const WelcomeAnswer&)>;

    ProgmanGroupCreator(progman::XdgDirectories xdg, Connect connect)
        : m_xdg(std::move(xdg)), m_connect(std::move(connect)) {}

    bool createGroups(const SetupInfo& info, const WelcomeAnswer& answer, Manifest& manifest) override;

  private:
    progman::XdgDirectories m_xdg;
    Connect m_connect;
};

// The files the server keeps the chosen groups in.
std::vector<std::string> groupEntryPaths(const progman::XdgDirectories& xdg, const SetupInfo& info,
                                         const WelcomeAnswer& answer);

} // namespace tarv::setup
