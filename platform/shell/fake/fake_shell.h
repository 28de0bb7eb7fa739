// Test backend of the shell port: scripted windows and start results, every call recorded.
#pragma once

#include "platform/shell/shell.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarv::fake {

class FakeShell final : public Shell {
  public:
    struct Window {
        ShellWindow window = 0;
        std::string programFile;
        ScreenPoint clientOrigin;
        bool minimized = false;
        ProcessId processId = 0;
    };
    struct Start {
        std::string commandLine;
        std::string workingDirectory;
    };

    std::uint32_t startCommand(const std::string& commandLine, const std::string& workingDirectory,
                               ProcessId* started = nullptr) override;
    // Reports at once unless told to hold the reports back.
    void startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                  Started done) override;
    // Reports at once, as startCommand's result says; the program runs until endProgram.
    void startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) override;
    std::vector<TopLevelWindow> topLevelWindows() override;
    // Answers at once: true for a window of the desktop.
    void bringForward(ShellWindow window, Activated done) override;
    ShellWindow activeWindow() override { return m_active; }
    std::optional<ScreenPoint> clientOrigin(ShellWindow window) override;
    bool endSession(SessionEnd how) override;

    // The desktop, topmost first. Bringing a window forward moves it to the front.
    std::vector<Window>& windows() { return m_windows; }
    // How often the window list was read.
    int windowListings() const { return m_windowListings; }
    void addWindow(Window window) { m_windows.push_back(std::move(window)); }
    void setActiveWindow(ShellWindow window) { m_active = window; }
    // Result of every later start; a started command adds no window.
    void setStartResult(std::uint32_t result) { m_startResult = result; }
    // Why a failed followed start failed; "No such file or directory" unless set.
    void setStartFailure(std::string failure) { m_startFailure = std::move(failure); }
    // Background starts are made at once and told only by reportHeldStarts, as a start off the
    // loop's thread is told a moment later.
    void holdStartReports(bool hold) { m_holdStartReports = hold; }
    // Tells the held starts, in the order made; returns how many.
    std::size_t reportHeldStarts();
    // Ends a followed program; false when no such program is followed.
    bool endProgram(ProcessId process, const ProgramEnd& end);
    // Output directories of the followed starts, in order.
    const std::vector<std::string>& outputDirectories() const { return m_outputDirectories; }
    std::size_t followedCount() const { return m_followed.size(); }
    // Process of the latest successful start: 1000, 1001 and so on.
    ProcessId lastStartedProcess() const { return m_lastStarted; }

    const std::vector<Start>& starts() const { return m_starts; }
    const std::vector<ShellWindow>& broughtForward() const { return m_broughtForward; }
    // "restart-session", "reboot" or "logout" for each request.
    const std::vector<std::string>& sessionEnds() const { return m_sessionEnds; }
    // One line per call ("start ...", "forward <id>", "end <word>"), in order.
    const std::vector<std::string>& calls() const { return m_calls; }
    // Runs after each call is recorded, so a test can look at the world at that moment.
    void setObserver(std::function<void(const std::string& call)> observer) {
        m_observer = std::move(observer);
    }

  private:
    void record(std::string call);

    std::vector<Window> m_windows;
    int m_windowListings = 0;
    ShellWindow m_active = 0;
    std::uint32_t m_startResult = kStartSucceeded;
    std::string m_startFailure = "No such file or directory";
    std::map<ProcessId, ProgramEnded> m_followed;
    bool m_holdStartReports = false;
    std::vector<std::function<void()>> m_heldStartReports;
    std::vector<std::string> m_outputDirectories;
    ProcessId m_lastStarted = 0;
    std::vector<Start> m_starts;
    std::vector<ShellWindow> m_broughtForward;
    std::vector<std::string> m_sessionEnds;
    std::vector<std::string> m_calls;
    std::function<void(const std::string&)> m_observer;
};

} // namespace tarv::fake
