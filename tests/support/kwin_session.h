// The harness of the tests that need KWin: a private session bus and kwin_wayland on a virtual
// output, started as this process's desktop (WAYLAND_DISPLAY, the session bus, the XDG
// directories all point into a directory of its own), with a keyboard that stays plugged in.
// Everything it started, and every program those left behind, ends with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tarv::test {

struct KWinSessionOptions {
    // Programs (full paths) that KWin grants fake input, through desktop entries of the
    // session's own data directory.
    std::vector<std::string> fakeInputPrograms;
    // Looked in for desktop entries before the system's own (XDG_DATA_DIRS).
    std::vector<std::string> dataDirectories;
};

class KWinSession {
  public:
    explicit KWinSession(KWinSessionOptions options = {});
    ~KWinSession();
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    // False when the bus, KWin or the keyboard did not come up; log() says more.
    bool ready() const { return m_ready; }
    const std::string& home() const { return m_home; }
    // What KWin wrote to its standard error, for a failing test's message.
    std::string log() const;
    void stop();

    // Starts a program on the session as a child of this process.
    pid_t startClient(const std::string& program, const std::vector<std::string>& arguments = {});
    // Processes running the program whose parent is this process (started by the test, or
    // left to us by a detached start).
    std::vector<pid_t> processesOf(const std::string& program) const;

    // Keys from the session's keyboard, as a user types them into the window with the focus;
    // true once KWin has taken them. Text in the US layout: letters, digits and spaces.
    bool type(const std::string& text);
    // A chord of evdev codes (linux/input-event-codes.h): pressed in order, released backwards.
    bool press(std::initializer_list<std::uint32_t> chord);

  private:
    pid_t spawn(const std::vector<std::string>& arguments, const std::string& output, int outputFd = -1,
                int inputFd = -1);
    bool start(const KWinSessionOptions& options);
    bool keys(const std::vector<std::pair<std::uint32_t, bool>>& keys);
    std::string keyboardSays();

    bool m_ready = false;
    // The keyboard's standard input and output.
    int m_keyboard = -1;
    std::string m_heard;
    std::string m_home;
    std::vector<pid_t> m_started;
};

} // namespace tarv::test
