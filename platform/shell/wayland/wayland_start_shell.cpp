/*
 * Starts programs with a fresh activation token in front of their command line and answers the
 * questions about windows with nothing, zero or false. Both ways of starting go through tokened,
 * and both keep the process number from the caller, since no window could be matched to it.
 */
#include "platform/shell/wayland/wayland_start_shell.h"

#include "platform/shell/command_start.h"
#include "platform/shell/wayland/activation_token.h"

#include <cstdio>

namespace tarv {

WaylandStartShell::WaylandStartShell(EventLoop& loop, std::string desktop, std::function<std::string()> token)
    : m_starts(loop), m_desktop(std::move(desktop)), m_token(std::move(token)) {
    // tokened calls m_token without a check, and calling an empty std::function throws.
    if (!m_token)
        m_token = requestActivationToken;
}

std::string WaylandStartShell::tokened(const std::string& commandLine) {
    return withActivationToken(commandLine, m_token());
}

std::uint32_t WaylandStartShell::startCommand(const std::string& commandLine,
                                              const std::string& workingDirectory, ProcessId* started) {
    // The started process is not handed back: its window could never be seen, and a macro
    // waiting for it would only time out.
    if (started)
        *started = 0;
    return startShellCommand(tokened(commandLine), workingDirectory, nullptr);
}

void WaylandStartShell::startFollowed(const FollowedStart& request, StartReported started,
                                      ProgramEnded ended) {
    // The request is const, so the token goes into a copy; its other fields pass unchanged.
    FollowedStart withToken = request;
    withToken.commandLine = tokened(request.commandLine);
    m_starts.startFollowed(
        withToken,
        [started = std::move(started)](const StartReport& report) {
            // Only the process number is blanked; the rest of the report reaches the caller as it
            // came.
            StartReport unseen = report;
            unseen.started = 0;
            started(unseen);
        },
        std::move(ended));
}

// Answers before returning, so a caller must be ready for done to run inside the call.
void WaylandStartShell::bringForward(ShellWindow, Activated done) {
    if (done)
        done(false);
}

std::optional<ScreenPoint> WaylandStartShell::clientOrigin(ShellWindow) {
    // The flag lives in the shell, so the message appears once per shell however many records are
    // played.
    if (!m_saidOriginUnknown)
        std::fprintf(stderr,
                     "tarvex: %s does not tell where windows are: mouse records play relative to the "
                     "screen's origin\n",
                     m_desktop.c_str());
    m_saidOriginUnknown = true;
    return std::nullopt;
}

// True means that the command that ends the session was started, not that the session has ended.
bool WaylandStartShell::endSession(SessionEnd how) {
    return startDetached(sessionEndArguments(how), std::string()).ok();
}

} // namespace tarv
