#include "platform/shell/sway/sway_shell.h"

#include "platform/shell/command_start.h"
#include "platform/shell/program_file.h"

#include <cstdio>

namespace tarv {

Result<std::unique_ptr<SwayShell>> SwayShell::connect(EventLoop& loop, const std::string& socketPath) {
    auto ipc = sway::Ipc::connect(socketPath);
    if (!ipc)
        return ipc.error();
    auto shell = std::make_unique<SwayShell>(loop, std::move(*ipc), socketPath);
    // A socket that is not sway's says so now, not at the first event.
    if (auto tree = shell->request(sway::IpcMessage::GetTree); !tree || !sway::parseTree(*tree))
        return Error::withMessage("the sway IPC socket gave no window tree");
    return shell;
}

SwayShell::SwayShell(EventLoop& loop, std::unique_ptr<sway::Ipc> ipc, std::string socketPath)
    : m_starts(loop), m_ipc(std::move(ipc)), m_socketPath(std::move(socketPath)) {}

Result<std::string> SwayShell::request(sway::IpcMessage type, const std::string& payload) {
    if (m_ipc) {
        Result<std::string> reply = m_ipc->request(type, payload);
        if (reply)
            return reply;
        m_ipc.reset();
    }
    // sway was restarted, or the connection broke: once more on a new one.
    auto ipc = sway::Ipc::connect(m_socketPath);
    if (!ipc) {
        if (!m_saidIpcFailed)
            std::fprintf(stderr, "tarvex: %s: running programs are not found until it answers\n",
                         ipc.error().message.c_str());
        m_saidIpcFailed = true;
        return ipc.error();
    }
    m_ipc = std::move(*ipc);
    return m_ipc->request(type, payload);
}

std::vector<sway::View> SwayShell::views() {
    Result<std::string> tree = request(sway::IpcMessage::GetTree);
    if (!tree)
        return {};
    Result<std::vector<sway::View>> views = sway::parseTree(*tree);
    return views ? std::move(*views) : std::vector<sway::View>{};
}

std::uint32_t SwayShell::startCommand(const std::string& commandLine, const std::string& workingDirectory,
                                      ProcessId* started) {
    return startShellCommand(commandLine, workingDirectory, started);
}

void SwayShell::startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                         Started done) {
    m_starts.start(commandLine, workingDirectory, std::move(done));
}

void SwayShell::startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) {
    m_starts.startFollowed(request, std::move(started), std::move(ended));
}

std::vector<TopLevelWindow> SwayShell::topLevelWindows() {
    std::vector<TopLevelWindow> windows;
    for (const sway::View& view : views()) {
        windows.push_back({static_cast<ShellWindow>(view.conId), programFileOf(view.pid), view.pid});
    }
    return windows;
}

// sway carries a command out before it answers, so the window is active once it says so.
// sway has no minimised windows; focus also shows one from the scratchpad.
void SwayShell::bringForward(ShellWindow window, Activated done) {
    Result<std::string> reply =
        request(sway::IpcMessage::RunCommand, "[con_id=" + std::to_string(window) + "] focus");
    const bool focused = reply && sway::commandsSucceeded(*reply);
    if (done)
        done(focused);
}

ShellWindow SwayShell::activeWindow() {
    for (const sway::View& view : views()) {
        if (view.focused)
            return static_cast<ShellWindow>(view.conId);
    }
    return 0;
}

std::optional<ScreenPoint> SwayShell::clientOrigin(ShellWindow window) {
    for (const sway::View& view : views()) {
        if (static_cast<ShellWindow>(view.conId) == window)
            return ScreenPoint{view.rect.x + view.windowRect.x, view.rect.y + view.windowRect.y};
    }
    if (!m_saidOriginUnknown)
        std::fprintf(stderr,
                     "tarvex: sway does not know the window %llu: mouse records play relative to the "
                     "output's origin\n",
                     static_cast<unsigned long long>(window));
    m_saidOriginUnknown = true;
    return std::nullopt;
}

bool SwayShell::endSession(SessionEnd how) {
    return startDetached(sessionEndArguments(how), std::string()).ok();
}

bool isSwaySession(const SessionFacts& facts) {
    return !facts.swaySocket.empty();
}

} // namespace tarv
