// The shell port where no X display can be reached: commands start and the session ends as on
// a desktop, but no window is seen, so every start is a new one and nothing is brought forward.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/shell/background_starts.h"
#include "platform/shell/shell.h"

namespace tarv {

class HeadlessShell final : public Shell {
  public:
    // The loop must outlive the shell.
    explicit HeadlessShell(EventLoop& loop) : m_starts(loop) {}

    std::uint32_t startCommand(const std::string& commandLine, const std::string& workingDirectory,
                               ProcessId* started = nullptr) override;
    std::vector<TopLevelWindow> topLevelWindows() override { return {}; }
    void bringForward(ShellWindow window, Activated done) override;
    ShellWindow activeWindow() override { return 0; }
    std::optional<ScreenPoint> clientOrigin(ShellWindow) override { return std::nullopt; }
    bool endSession(SessionEnd how) override;
    void startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) override;

  private:
    BackgroundStarts m_starts;
};

} // namespace tarv
