// The conversation with the progman server over the data-exchange port.
#pragma once

#include "platform/dde/dde.h"
#include "setup/flow/front_end.h"
#include "setup/progman/program_group.h"

#include <chrono>
#include <memory>
#include <string>

namespace tarv::setup {

struct ProgmanStart {
    // The program started when nobody answers.
    std::string program;
    // How long a server just started may take to answer.
    std::chrono::milliseconds wait{10000};
};

// Where the progman program is: the one just installed (from the file table), else the one
// beside setup, else "progman" as the shell would find it.
std::string progmanProgram(const std::string& sourceDirectory, const SetupInfo& info,
                           const WelcomeAnswer& answer);

// Connects to service and topic "PROGMAN"; when nobody answers, starts the program and
// tries again until it answers or the wait is over. Null when there is still no answer.
std::unique_ptr<ProgmanConversation> connectToProgman(dde::ClientFactory& clients, const ProgmanStart& start);

} // namespace tarv::setup
