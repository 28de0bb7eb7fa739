#include "platform/shell/shell.h"

namespace tarv {

Shell::~Shell() = default;

void Shell::startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                     Started done) {
    ProcessId started = 0;
    const std::uint32_t result = startCommand(commandLine, workingDirectory, &started);
    done(result, started);
}

void Shell::startFollowed(const FollowedStart& request, StartReported started, ProgramEnded) {
    StartReport report;
    report.result = startCommand(request.commandLine, request.workingDirectory, &report.started);
    if (!startSucceeded(report.result))
        report.failure =
            report.result == kStartFileNotFound ? "No such file or directory" : "Cannot be started";
    started(report);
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
