/*
 * Builds a throwaway X display for a test and takes it down again. The constructor starts Xvfb,
 * learns the display number through a pipe, then starts the chosen window manager and waits until
 * it really manages windows; only then is the session ready. Every process goes through spawn,
 * which gives it the session's own home and display and records its pid. stop uses that record,
 * together with the list of descendants, to end everything before the home directory is removed.
 */
#include "tests/support/x_session.h"

#include "platform/core/files.h"
#include "tests/support/descendants.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace tarv::test {

namespace {

// True once the root window carries the property by which a window manager announces itself. Each
// call opens its own connection, which is closed on failure too, because xcb_connect returns an
// object even then.
bool windowManagerPresent(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool present = false;
    if (!xcb_connection_has_error(connection)) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char* name = "_NET_SUPPORTING_WM_CHECK";
        // The 1 asks only for an atom that already exists. If no client has created the name yet,
        // the reply is XCB_ATOM_NONE and no manager can have set the property.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                nullptr);
            // One window id is a single 32-bit item, so a proper value is exactly 4 bytes long.
            present = property && xcb_get_property_value_length(property) == 4;
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return present;
}

// Creates the atom if it doesn't exist yet, unlike the lookup above. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Openbox names itself on the root before it handles map requests, and a window mapped in
// between is never managed. A probe window, mapped again until the manager takes it, shows it
// is ready.
bool windowManagerManages(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_atom_t wmState = atomNamed(connection, "WM_STATE");
    xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    bool managed = false;
    // Up to 50 attempts of 200 ms each, about ten seconds in all. WM_STATE is the property a
    // manager puts on a window it has taken over. Waiting for the property's reply also flushes
    // the map request.
    for (int attempt = 0; attempt < 50 && !managed; ++attempt) {
        xcb_map_window(connection, probe);
        managed = waitFor(
            [&] {
                xcb_get_property_reply_t* state = xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, probe, wmState, wmState, 0, 2), nullptr);
                bool has = state && xcb_get_property_value_length(state) > 0;
                std::free(state);
                return has;
            },
            std::chrono::milliseconds(200));
        // Mapping a window that is already mapped does nothing, so the probe is unmapped first;
        // the next attempt then reaches the manager as a new request.
        if (!managed)
            xcb_unmap_window(connection, probe);
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return managed;
}

} // namespace

const char* windowManagerName(WindowManager windowManager) {
    switch (windowManager) {
    case WindowManager::Absent:
        return "NoWindowManager";
    case WindowManager::Openbox:
        return "Openbox";
    case WindowManager::Fluxbox:
        return "Fluxbox";
    case WindowManager::Icewm:
        return "Icewm";
    }
    return "";
}

// Each failure returns early with m_ready still false. The object is complete even so, and its
// destructor ends whatever had been started by then.
XSession::XSession(WindowManager windowManager) {
    // Programs that detached starts leave behind are handed to us, so the test can count and end them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tarvex-xsession-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    m_home = pattern;

    int displayPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0)
        return;
    // Both pipe ends close on exec. F_DUPFD makes a copy without that flag, numbered 10 or higher,
    // which the server inherits and finds by the number on its command line.
    int writeEnd = fcntl(displayPipe[1], F_DUPFD, 10);
    close(displayPipe[1]);
    pid_t server = spawn({"Xvfb", "-displayfd", std::to_string(writeEnd), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", "-noreset"},
                         Output::Discarded);
    // With the parent's last write end closed, a server that dies makes read report end of file,
    // and the loop stops without waiting for the deadline.
    close(writeEnd);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Xvfb writes the number it picked and a newline once it accepts clients, so this also waits
    // for it to be up: "42" and a newline become ":42". The poll of 200 ms lets the 20 s deadline
    // be checked while nothing arrives. A failed spawn skips the loop.
    while (server > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{displayPipe[0], POLLIN, 0};
        if (poll(&readable, 1, 200) <= 0)
            continue;
        char c;
        if (read(displayPipe[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(displayPipe[0]);
    if (number.empty())
        return;
    m_display = ":" + number;
    // Set in the test process itself, so code that opens the default display there reaches this
    // server.
    setenv("DISPLAY", m_display.c_str(), 1);

    std::vector<std::string> manager;
    switch (windowManager) {
    case WindowManager::Absent:
        break;
    case WindowManager::Openbox:
        manager = {"openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"};
        break;
    case WindowManager::Fluxbox:
        // Its style sets a wallpaper through fbsetbg, which says it failed in an xmessage window
        // where no image tool is installed: a stray top-level window at a moment of its choosing.
        // A style overlay of "background: none" did not keep it from running; an fbsetbg of our
        // own that does nothing, first in the session's PATH, does.
        m_tools = files::joinPath(m_home, "bin");
        if (!files::makePrivateDirectory(m_tools) ||
            !files::writeFileAtomically(files::joinPath(m_tools, "fbsetbg"), "#!/bin/sh\nexit 0\n", 0700))
            return;
        manager = {"fluxbox"};
        break;
    case WindowManager::Icewm:
        manager = {"icewm"};
        break;
    }
    if (!manager.empty()) {
        // Their notes about menus, themes and lost connections are noise in the test output.
        spawn(manager, Output::Discarded);
        if (!waitFor([&] { return windowManagerPresent(m_display); }) || !windowManagerManages(m_display))
            return;
    }
    m_ready = true;
}

XSession::~XSession() {
    stop();
}

// Can be called again: the cleared members leave the second call no recorded pids and no directory
// to remove.
void XSession::stop() {
    // Clients first, then whatever detached starts left us, the window manager and the server last.
    std::vector<pid_t> started(m_started.rbegin(), m_started.rend());
    // Descendants that spawn didn't record, such as those handed over by the subreaper setting.
    // They are ended ahead of the recorded ones, which are passed on newest first, so the server
    // stands last.
    std::vector<pid_t> others;
    for (pid_t pid : ourDescendants()) {
        if (std::find(started.begin(), started.end(), pid) == started.end())
            others.push_back(pid);
    }
    endProcesses(others);
    endProcesses(started);
    // Collects children that have already ended, without blocking. It takes any child of this
    // process, so nobody can wait for their exit status afterwards.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    m_started.clear();
    m_ready = false;
    if (!m_home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
        m_home.clear();
    }
}

bool XSession::setLayout(const std::string& layout) const {
    if (m_display.empty())
        return false;
    // The layout is put into the command line as it stands, so "us -variant intl" reaches
    // setxkbmap as three arguments.
    std::string command = "setxkbmap -display " + m_display + " " + layout + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts a program with a copy of this process's environment in which home, configuration
// directory and display are the session's own. The inherited entries are left out, not followed by
// a second one, since a lookup usually finds the first. Returns -1 if the program can't be
// started, and then records nothing.
pid_t XSession::spawn(const std::vector<std::string>& arguments, Output output) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        std::string_view entry(*variable);
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_CONFIG_HOME=") ||
            entry.starts_with("DISPLAY="))
            continue;
        // Puts the session's tools first: PATH=/usr/bin becomes PATH=<m_tools>:/usr/bin. This
        // affects what the child looks up; posix_spawnp finds the program itself through the PATH
        // of this process.
        if (entry.starts_with("PATH=") && !m_tools.empty()) {
            environment.push_back("PATH=" + m_tools + ":" + std::string(entry.substr(5)));
            continue;
        }
        environment.emplace_back(entry);
    }
    environment.push_back("HOME=" + m_home);
    environment.push_back("XDG_CONFIG_HOME=" + m_home + "/config");
    if (!m_display.empty())
        environment.push_back("DISPLAY=" + m_display);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // These pointers refer to the strings in environment, so nothing may be added to it from here
    // on.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::Discarded) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    // Order of starting, which stop relies on: the server is first, then the window manager, then
    // the clients.
    m_started.push_back(pid);
    return pid;
}

pid_t XSession::startClient(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return spawn(all, Output::Kept);
}

// Compares the resolved path of each running file, so program has to be a full path without
// symbolic links. Ended children are collected first, and a process whose link can't be read is
// skipped.
std::vector<pid_t> XSession::processesOf(const std::string& program) const {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> found;
    for (pid_t pid : ourDescendants()) {
        std::error_code error;
        auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe == program)
            found.push_back(pid);
    }
    return found;
}

} // namespace tarv::test
