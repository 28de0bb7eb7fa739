/*
 * Supplies the port's shared parts: a background start that runs the blocking one and reports
 * before returning, and the word for each way to end a session.
 */
#include "platform/shell/shell.h"

namespace tarv {

Shell::~Shell() = default;

void Shell::startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                     Started done) {
    // Stays 0, meaning no known process, when startCommand writes nothing.
    ProcessId started = 0;
    const std::uint32_t result = startCommand(commandLine, workingDirectory, &started);
    done(result, started);
}

std::string_view sessionEndWord(SessionEnd how) {
    switch (how) {
    case SessionEnd::RestartSession:
        return "restart-session";
    case SessionEnd::Reboot:
        return "reboot";
    case SessionEnd::Logout:
        return "logout";
    }
    return "logout";
}

} // namespace tarv
