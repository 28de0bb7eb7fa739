// A throwaway X display for tests: Xvfb, optionally a window manager, and the clients a test
// starts. Everything it started, and every program those left behind, ends with it.
#pragma once

#include "platform/core/poll_event_loop.h"
#include "platform/shell/shell.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarv::test {

enum class WindowManager { None, Openbox };

class XSession {
  public:
    explicit XSession(WindowManager windowManager);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when the display or the window manager did not come up.
    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }

    // Starts a program on the display as a child of this process.
    pid_t startClient(const std::string& program, const std::vector<std::string>& arguments = {});
    // Processes running the program whose parent is this process (started by the test, or
    // left to us by a detached start).
    std::vector<pid_t> processesOf(const std::string& program) const;

    // Polls until the condition holds or the deadline passes; for waiting on the server.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds deadline = std::chrono::seconds(10));

  private:
    enum class Output { Kept, Discarded };
    pid_t spawn(const std::vector<std::string>& arguments, Output output);

    bool m_ready = false;
    std::string m_display;
    std::string m_home;
    std::vector<pid_t> m_started;
};

// The window of the first listed top-level window whose program file is program; 0 if none.
inline ShellWindow windowOf(Shell& shell, const std::string& program) {
    for (const TopLevelWindow& window : shell.topLevelWindows()) {
        if (window.programFile == program)
            return window.window;
    }
    return 0;
}

// Brings the window forward and runs the loop until the shell reports how it went; nothing when
// it never does.
inline std::optional<bool> activate(Shell& shell, PollEventLoop& loop, ShellWindow window) {
    std::optional<bool> result;
    shell.bringForward(window, [&](bool activated) { result = activated; });
    XSession::waitFor([&] {
        loop.processEvents(10);
        return result.has_value();
    });
    return result;
}

} // namespace tarv::test
