// The shell port of a Wayland desktop that lists no windows to programs: commands start (with
// an activation token, so the compositor gives the new window the keyboard) and the session
// ends as on any desktop, but no running program can be found or brought forward, and no
// window's place is known.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/shell/background_starts.h"
#include "platform/shell/shell.h"

#include <functional>
#include <string>

namespace tarv {

class WaylandStartShell final : public Shell {
  public:
    // desktop names the desktop in what the shell says once; the loop must outlive the shell.
    // token gives each start's activation token (requestActivationToken() when empty).
    WaylandStartShell(EventLoop& loop, std::string desktop, std::function<std::string()> token = {});

    std::uint32_t startCommand(const std::string& commandLine, const std::string& workingDirectory,
                               ProcessId* started = nullptr) override;
    void startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) override;
    std::vector<TopLevelWindow> topLevelWindows() override { return {}; }
    void bringForward(ShellWindow window, Activated done) override;
    ShellWindow activeWindow() override { return 0; }
    std::optional<ScreenPoint> clientOrigin(ShellWindow window) override;
    bool endSession(SessionEnd how) override;

  private:
    std::string tokened(const std::string& commandLine);

    BackgroundStarts m_starts;
    std::string m_desktop;
    std::function<std::string()> m_token;
    bool m_saidOriginUnknown = false;
};

} // namespace tarv
