// The conversation with the progman server over the data-exchange port.
#pragma once

#include "setup/flow/front_end.h"
#include "setup/progman/program_group.h"

#include <memory>
#include <string>

namespace tarv::setup {

// Connects to service and topic "PROGMAN"; when nobody answers, starts the progman server
// (the installed one of the file table, else one found on PATH) and tries once more.
// Null when there is still no answer.
std::unique_ptr<ProgmanConversation> connectToProgman(const std::string& sourceDirectory,
                                                      const SetupInfo& info, const WelcomeAnswer& answer);

} // namespace tarv::setup
