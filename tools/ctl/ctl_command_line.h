// tarvex-ctl's command line, read into data before anything is asked of the scheduler.
#pragma once

#include "platform/core/result.h"
#include "scheduler/engine/event_control.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::ctl {

enum class Action { Help, Version, Add, List, Show, Remove, Enable, Disable, Run, Next, History };

struct Command {
    Action action = Action::Help;
    // add's event; its title is title.
    AddRequest add;
    std::string title;
    bool json = false;
    std::uint32_t count = 1;
    std::optional<std::string> passwordFile;
    // Everything after "history", for the history command to read.
    std::vector<std::string> historyArguments;
};

inline constexpr std::uint32_t kMostCount = 10000;

// The command, or a usage error whose message says what is wrong (exit status 2).
Result<Command> parseCommandLine(const std::vector<std::string_view>& arguments);

extern const char* const kUsage;

} // namespace tarv::ctl
