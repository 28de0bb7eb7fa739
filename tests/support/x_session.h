// The one harness of the tests that need an X display: a throwaway Xvfb (on the number it picks
// itself), optionally a window manager, and the clients a test starts. Everything it started,
// and every program those left behind, ends with it.
#pragma once

#include "platform/core/poll_event_loop.h"
#include "platform/shell/shell.h"
#include "tests/support/wait_for.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarv::test {

enum class WindowManager { Absent, Openbox, Fluxbox, Icewm };

// "Openbox", "NoWindowManager", ...: for test names.
const char* windowManagerName(WindowManager windowManager);

class XSession {
  public:
    explicit XSession(WindowManager windowManager);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when the display or the window manager did not come up.
    bool ready() const { return m_ready; }
    const std::string& display() const { return m_display; }
    // Runs setxkbmap with the layout on the display; true when it succeeded. It returns once
    // the server has the new mapping.
    bool setLayout(const std::string& layout) const;
    // Ends what the session started, the server last; the destructor does it too.
    void stop();

    // Starts a program on the display as a child of this process.
    pid_t startClient(const std::string& program, const std::vector<std::string>& arguments = {});
    // Processes running the program whose parent is this process (started by the test, or
    // left to us by a detached start).
    std::vector<pid_t> processesOf(const std::string& program) const;

  private:
    enum class Output { Kept, Discarded };
    pid_t spawn(const std::vector<std::string>& arguments, Output output);

    bool m_ready = false;
    std::string m_display;
    std::string m_home;
    // Programs of the session put before the system's own in its PATH; empty when none.
    std::string m_tools;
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
    waitUntil([&] { return result.has_value(); }, [&] { loop.processEvents(10); });
    return result;
}

} // namespace tarv::test
