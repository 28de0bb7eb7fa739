// The shell port on sway: its IPC lists the windows (each with its process, whose
// /proc/<pid>/exe is the program file) and focuses one; programs start through /bin/sh.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/result.h"
#include "platform/session/session_facts.h"
#include "platform/shell/background_starts.h"
#include "platform/shell/shell.h"
#include "platform/shell/sway/sway_ipc.h"
#include "platform/shell/sway/sway_tree.h"

#include <memory>

namespace tarv {

class SwayShell final : public Shell {
  public:
    // socketPath empty: $SWAYSOCK. The loop must outlive the shell.
    static Result<std::unique_ptr<SwayShell>> connect(EventLoop& loop, const std::string& socketPath = {});
    // Over an IPC connection already made; reconnect tells how to make a new one when sway
    // closes it (nothing: none).
    SwayShell(EventLoop& loop, std::unique_ptr<sway::Ipc> ipc, std::string socketPath = {});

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
    Result<std::string> request(sway::IpcMessage type, const std::string& payload = {});
    std::vector<sway::View> views();

    BackgroundStarts m_starts;
    std::unique_ptr<sway::Ipc> m_ipc;
    std::string m_socketPath;
    bool m_saidOriginUnknown = false;
    bool m_saidIpcFailed = false;
};

// Whether the session is sway's: SWAYSOCK names its IPC socket.
bool isSwaySession(const SessionFacts& facts);

} // namespace tarv
