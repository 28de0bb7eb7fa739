/*
 * Starts a private Xvfb server as a child process and offers an Xlib window that gathers typed
 * text from it. The constructor learns the display number through a pipe and exports it as
 * DISPLAY, so clients must be created after it. TextClient only advances when process() is called,
 * which makes it a natural step for pollUntil.
 */
#include "tests/integration/input/xvfb_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarv::testing {

XvfbDisplay::XvfbDisplay() {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a child that exits early gives end of file here instead
    // of using up the ten seconds.
    close(fds[1]);
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char c;
        ssize_t got = read(fds[0], &c, 1);
        // The number ends at the newline: "99\n" becomes ":99". If nothing was read, m_name stays
        // empty and ok() is false, yet m_pid is kept so stop() still reaps the child.
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return;
    m_name = ":" + number;
    setenv("DISPLAY", m_name.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay() {
    stop();
}

void XvfbDisplay::stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        // Resetting the pid makes a second stop(), such as the destructor's, do nothing.
        m_pid = -1;
    }
}

bool XvfbDisplay::setLayout(const std::string& layout) const {
    std::string command = "setxkbmap -display " + m_name + " " + layout + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TextClient::TextClient(const std::string& display) {
    m_display = XOpenDisplay(display.c_str());
    if (!m_display)
        return;
    Window root = DefaultRootWindow(m_display);
    m_window = XCreateSimpleWindow(m_display, root, 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(m_display, m_window,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     StructureNotifyMask);
    XMapWindow(m_display, m_window);
    // The server must have handled the map request first, since focusing a window that is not
    // viewable is a BadMatch error.
    XSync(m_display, False);
    focus();
}

TextClient::~TextClient() {
    if (m_display)
        XCloseDisplay(m_display);
}

void TextClient::focus() {
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XSync(m_display, False);
}

void TextClient::process() {
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == MappingNotify) {
            // Xlib caches the keymap; without this, later lookups would translate keys by the old
            // layout.
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == KeyPress) {
            ++m_presses;
            char buffer[16];
            KeySym keysym;
            int length = XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
            // The buffer is not null-terminated, so the length counts. Shift alone yields 0: a
            // press is counted but no text added.
            m_text.append(buffer, static_cast<std::size_t>(length));
        }
    }
}

bool pollUntil(const std::function<bool()>& done, const std::function<void()>& step, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so a zero timeout still succeeds when it
    // already holds.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tarv::testing
