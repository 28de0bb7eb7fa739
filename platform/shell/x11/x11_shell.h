// The shell port on an X11 desktop: EWMH window lists and activation, program starts via /bin/sh.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/shell/background_starts.h"
#include "platform/shell/shell.h"

#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace tarv {

namespace x11 {
class Ewmh;
}

class X11Shell final : public Shell {
  public:
    // Connects to the display (nullptr: $DISPLAY). Nothing when no display answers. The loop
    // waits for activations; it must outlive the shell.
    static std::unique_ptr<X11Shell> connect(EventLoop& loop, const char* displayName = nullptr);
    ~X11Shell() override;
    X11Shell(const X11Shell&) = delete;
    X11Shell& operator=(const X11Shell&) = delete;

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

  private:
    X11Shell(EventLoop& loop, xcb_connection_t* connection, int screen, std::uint32_t root);
    void checkActivation();
    void finishActivation(bool activated);
    std::vector<std::uint32_t> rootChildrenShown();
    // The local process that owns the window; 0 when unknown.
    ProcessId processOf(std::uint32_t window);
    std::uint32_t topLevelOf(std::uint32_t window);
    bool isMinimized(std::uint32_t window);

    EventLoop& m_loop;
    BackgroundStarts m_starts;
    xcb_connection_t* m_connection;
    std::uint32_t m_root;
    std::unique_ptr<x11::Ewmh> m_ewmh;
    std::uint32_t m_wmStateAtom = 0;
    std::string m_hostName;
    // The activation being waited for: the root's property changes wake the wait.
    ShellWindow m_activating = 0;
    Activated m_activated;
    EventLoop::WatchId m_activationWatch = 0;
    EventLoop::TimerId m_activationTimer = 0;
};

} // namespace tarv
