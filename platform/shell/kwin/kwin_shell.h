// The shell port on KWin's Wayland session: windows are listed and brought forward by scripts
// KWin runs; programs start through /bin/sh as everywhere.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/shell/background_starts.h"
#include "platform/shell/kwin/kwin_scripting.h"
#include "platform/shell/shell.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tarv::kwin {

class KWinShell final : public Shell {
  public:
    // Where the window list cannot be read, say receives why, once; starts go on as starts.
    using Say = std::function<void(const std::string& line)>;
    KWinShell(EventLoop& loop, std::unique_ptr<KWinScripting> scripting, Say say);

    std::uint32_t startCommand(const std::string& commandLine, const std::string& workingDirectory,
                               ProcessId* started = nullptr) override;
    void startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                  Started done) override;
    void startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) override;
    std::vector<TopLevelWindow> topLevelWindows() override;
    // KWin activates at once or not at all: done runs before this returns.
    void bringForward(ShellWindow window, Activated done) override;
    ShellWindow activeWindow() override;
    std::optional<ScreenPoint> clientOrigin(ShellWindow window) override;
    bool endSession(SessionEnd how) override;

  private:
    // KWin's windows now, each with its number here; empty when KWin did not answer.
    struct Listed {
        ShellWindow window;
        KWinWindow seen;
    };
    std::vector<Listed> list();
    ShellWindow numberOf(const std::string& id);

    BackgroundStarts m_starts;
    std::unique_ptr<KWinScripting> m_scripting;
    Say m_say;
    bool m_said = false;
    // KWin's ids are UUIDs; the port's windows are numbers, given out once per id.
    std::map<std::string, ShellWindow> m_numbers;
    std::map<ShellWindow, std::string> m_ids;
    ShellWindow m_next = 1;
};

// The KWin shell, or why KWin cannot be reached on the session bus.
Result<std::unique_ptr<Shell>> openKWinShell(EventLoop& loop, KWinShell::Say say);

} // namespace tarv::kwin
