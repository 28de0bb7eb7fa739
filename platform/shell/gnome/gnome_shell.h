// The shell port on GNOME: GNOME Shell lists no windows to programs, so the extension
// window-list@tarvex.org (installed with the programs, turned on once by the user) serves the
// list and activates a window over D-Bus; programs start through /bin/sh.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/result.h"
#include "platform/session/session_facts.h"
#include "platform/shell/background_starts.h"
#include "platform/shell/gnome/window_list_bus.h"
#include "platform/shell/shell.h"

#include <memory>
#include <string>
#include <vector>

namespace tarv {

class GnomeShell final : public Shell {
  public:
    // Fails when the session bus cannot be reached or the extension does not answer on it.
    // The loop must outlive the shell.
    static Result<std::unique_ptr<GnomeShell>> connect(EventLoop& loop);
    ~GnomeShell() override;

    std::uint32_t startCommand(const std::string& commandLine, const std::string& workingDirectory,
                               ProcessId* started = nullptr) override;
    void startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                  Started done) override;
    void startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) override;
    std::vector<TopLevelWindow> topLevelWindows() override;
    void bringForward(ShellWindow window, Activated done) override;
    ShellWindow activeWindow() override;
    std::optional<ScreenPoint> clientOrigin(ShellWindow window) override;
    bool endSession(SessionEnd how) override;

    struct Listed {
        ShellWindow window = 0;
        ProcessId process = 0;
        bool minimized = false;
        ScreenPoint origin;
    };

  private:
    struct Bus;
    GnomeShell(EventLoop& loop, std::unique_ptr<Bus> bus);
    Result<std::vector<Listed>> list();

    BackgroundStarts m_starts;
    std::unique_ptr<Bus> m_bus;
    bool m_saidUnanswered = false;
};

// GNOME's session: XDG_CURRENT_DESKTOP names it, or GNOME Shell is on the session bus.
bool isGnomeSession(const SessionFacts& facts);

} // namespace tarv
