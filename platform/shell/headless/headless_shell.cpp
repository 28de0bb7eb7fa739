#include "platform/shell/headless/headless_shell.h"

#include "platform/shell/command_start.h"

namespace tarv {

std::uint32_t HeadlessShell::startCommand(const std::string& commandLine, const std::string& workingDirectory,
                                          ProcessId* started) {
    // The started process is not handed back: its window could never be seen, and a macro
    // waiting for it would only time out. What follows the start goes to no window at once.
    if (started)
        *started = 0;
    return startShellCommand(commandLine, workingDirectory, nullptr);
}

void HeadlessShell::bringForward(ShellWindow, Activated done) {
    if (done)
        done(false);
}

void HeadlessShell::startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) {
    m_starts.startFollowed(
        request,
        [started = std::move(started)](const StartReport& report) {
            StartReport unseen = report;
            unseen.started = 0;
            started(unseen);
        },
        std::move(ended));
}

bool HeadlessShell::endSession(SessionEnd how) {
    return startDetached(sessionEndArguments(how), std::string()).ok();
}

} // namespace tarv
