/*
 * Runs a private KWin on a virtual screen for a test, with a D-Bus daemon and a helper process
 * that acts as the keyboard. start() prepares a scratch home, points this process's environment at
 * it so that the children inherit it, and starts bus, KWin and keyboard in that order, each once
 * the one before answers. Chords and text become lists of key codes with down or up; keys() sends
 * such a list as one line over a socket pair and waits for the helper's one-line answer. stop()
 * ends the processes in reverse order and removes the home.
 */
#include "tests/support/kwin_session.h"

#include "platform/core/files.h"
#include "tests/support/descendants.h"
#include "tests/support/shell_command.h"
#include "tests/support/wait_for.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarv::test {

namespace {

// KWin makes this socket in XDG_RUNTIME_DIR; clients inherit the same directory, so the bare name
// is enough for them.
constexpr const char* kSocket = "wayland-tarvex-test";

// The entry that lets a program bind KWin's fake input. Exec holds the path as given, so it has to
// be the one the program is really started from.
std::string desktopEntry(const std::string& program) {
    return "[Desktop Entry]\nType=Application\nName=" + files::fileNameOf(program) + "\nExec=" + program +
           "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
}

// A bus that does not answer prints no "true", so this can be polled while the daemon is still
// starting.
bool onTheBus(const std::string& name) {
    return capture(
               "dbus-send --session --print-reply=literal --reply-timeout=1000 --dest=org.freedesktop.DBus "
               "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:" +
               name + " 2>/dev/null")
               .find("true") != std::string::npos;
}

} // namespace

KWinSession::KWinSession(KWinSessionOptions options) {
    // Programs that detached starts leave behind are handed to us, so the test can count and end them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tarvex-kwin-XXXXXX";
    // m_home stays empty here, and stop() then has no directory to remove.
    if (!mkdtemp(pattern.data()))
        return;
    m_home = pattern;
    m_ready = start(options);
}

KWinSession::~KWinSession() {
    stop();
}

bool KWinSession::start(const KWinSessionOptions& options) {
    for (const char* directory : {"run", "data/applications", "cache", "config", "bin"}) {
        if (!files::makePrivateDirectory(files::joinPath(m_home, directory)))
            return false;
    }
    std::vector<std::string> granted = options.fakeInputPrograms;
    // The keyboard helper needs the grant too. With one program from the options, that one gets
    // tarvex-test-0 and the helper tarvex-test-1.
    granted.push_back(TARVEX_KWIN_KEYBOARD);
    for (std::size_t i = 0; i < granted.size(); ++i) {
        const std::string entry = m_home + "/data/applications/tarvex-test-" + std::to_string(i) + ".desktop";
        if (!files::writeFileAtomically(entry, desktopEntry(granted[i])))
            return false;
    }
    std::string dataDirs;
    // Earlier directories win in a lookup, so the test's come first: "/a" and "/b" give
    // "/a:/b:/usr/local/share:/usr/share".
    for (const std::string& directory : options.dataDirectories)
        dataDirs += directory + ":";
    dataDirs += "/usr/local/share:/usr/share";
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_home + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_home + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", dataDirs.c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_home + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_home + "/config").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_home + "/run/bus").c_str(), 1);
    // Nothing started from here on can reach the desktop the test itself may be running on.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SWAYSOCK");

    // KWin finds a client's desktop entry in the service database, which must hold ours first.
    if (!run("kbuildsycoca5 --noincremental >/dev/null 2>&1"))
        return false;
    if (spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
               "--address=unix:path=" + m_home + "/run/bus"},
              "/dev/null") <= 0)
        return false;
    // The daemon owns this name itself, so the answer is yes as soon as it takes calls.
    if (!waitFor([] { return onTheBus("org.freedesktop.DBus"); }))
        return false;

    // The installed binary carries a file capability that a container refuses to exec; a plain
    // copy runs, and KWin wants its own name.
    const std::string kwin = m_home + "/bin/kwin_wayland";
    std::error_code copied;
    std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin, copied);
    if (copied)
        return false;
    // QPainter compositing spares the software OpenGL renderer's CPU time.
    setenv("KWIN_COMPOSE", "Q", 1);
    if (spawn({kwin, "--virtual", "--no-lockscreen", "--no-global-shortcuts", "--width", "1280", "--height",
               "800", "--socket", kSocket},
              m_home + "/kwin.log") <= 0)
        return false;
    // Meant for KWin alone; programs started later do not inherit it.
    unsetenv("KWIN_COMPOSE");
    const std::string socket = m_home + "/run/" + kSocket;
    if (!waitFor([&] { return std::filesystem::exists(socket) && onTheBus("org.kde.KWin"); }))
        return false;
    // Set only after KWin is up, so KWin itself was started without a Wayland display.
    setenv("WAYLAND_DISPLAY", kSocket, 1);

    // One socket both ways: a keyboard that has gone is a failed send, not a SIGPIPE.
    int ends[2];
    // Close-on-exec keeps both ends out of other children. The helper still gets its end, because
    // the copies that spawn() makes on its stdin and stdout lose the flag.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    m_keyboard = ends[0];
    const pid_t keyboard = spawn({TARVEX_KWIN_KEYBOARD}, {}, ends[1], ends[1]);
    // Without this close our own copy would hold the helper's end open, and its exit would never
    // show as end of file.
    close(ends[1]);
    // This also takes "plugged" out of the stream, so the next line read is the answer to the
    // first keys().
    return keyboard > 0 && keyboardSays() == "plugged";
}

// The keyboard's next line, or what became of it.
std::string KWinSession::keyboardSays() {
    std::size_t end = std::string::npos;
    // The condition also sets end, which the code below uses to cut the line off. Whatever arrived
    // behind the newline stays in m_heard for the next call.
    const bool heard = waitUntil([&] { return (end = m_heard.find('\n')) != std::string::npos; },
                                 [&] {
                                     pollfd readable{m_keyboard, POLLIN, 0};
                                     if (poll(&readable, 1, 100) <= 0)
                                         return;
                                     char buffer[64];
                                     ssize_t n = read(m_keyboard, buffer, sizeof buffer);
                                     // End of file and read errors become a line of their own, so
                                     // the wait ends at once and the caller sees an answer it does
                                     // not expect.
                                     m_heard += n > 0 ? std::string(buffer, static_cast<std::size_t>(n))
                                                      : std::string("gone\n");
                                 });
    if (!heard)
        return "silent";
    std::string line = m_heard.substr(0, end);
    m_heard.erase(0, end + 1);
    return line;
}

// Pressing and releasing KEY_A, code 30, is sent as "30:1 30:0 " and a newline. The helper answers
// once KWin has taken the whole line, so on true the keys have arrived. An empty list is an empty
// line, which is answered the same way.
bool KWinSession::keys(const std::vector<std::pair<std::uint32_t, bool>>& keys) {
    if (m_keyboard < 0)
        return false;
    std::string line;
    for (const auto& [code, down] : keys)
        line += std::to_string(code) + (down ? ":1 " : ":0 ");
    line += "\n";
    if (send(m_keyboard, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        return false;
    return keyboardSays() == "typed";
}

// Down in the order given, up in reverse, so a modifier named first is held around the rest: Ctrl
// and C give Ctrl down, C down, C up, Ctrl up.
bool KWinSession::press(std::initializer_list<std::uint32_t> chord) {
    std::vector<std::pair<std::uint32_t, bool>> sent;
    for (std::uint32_t code : chord)
        sent.emplace_back(code, true);
    for (auto it = std::rbegin(chord); it != std::rend(chord); ++it)
        sent.emplace_back(*it, false);
    return keys(sent);
}

// Types letters, digits and spaces. Any other character gives false before a single key is sent,
// as the whole text goes out in one call at the end.
bool KWinSession::type(const std::string& text) {
    // The keys of the US layout's rows, in evdev's order.
    static const std::pair<const char*, std::uint32_t> kRows[] = {
        {"1234567890", KEY_1}, {"qwertyuiop", KEY_Q}, {"asdfghjkl", KEY_A}, {"zxcvbnm", KEY_Z}};
    std::vector<std::pair<std::uint32_t, bool>> sent;
    for (char c : text) {
        const bool shifted = c >= 'A' && c <= 'Z';
        const char plain = shifted ? static_cast<char>(c - 'A' + 'a') : c;
        // No key of the rows has code 0, so it can stand for "not found".
        std::uint32_t code = plain == ' ' ? KEY_SPACE : 0;
        for (const auto& [row, first] : kRows) {
            // Codes run on along a row, so the position is the offset: 'e' is at 2 in the row of
            // KEY_Q, 16 + 2 = 18, which is KEY_E. The test of plain is needed because strchr also
            // finds the terminating zero.
            if (const char* at = std::strchr(row, plain); at && plain)
                code = first + static_cast<std::uint32_t>(at - row);
        }
        if (code == 0)
            return false;
        if (shifted)
            sent.emplace_back(KEY_LEFTSHIFT, true);
        sent.emplace_back(code, true);
        sent.emplace_back(code, false);
        if (shifted)
            sent.emplace_back(KEY_LEFTSHIFT, false);
    }
    return keys(sent);
}

// Empty when there is no log to read, as after stop(), so fetch it before.
std::string KWinSession::log() const {
    Result<std::string> text = files::readFile(m_home + "/kwin.log");
    return text ? *text : std::string();
}

void KWinSession::stop() {
    // The helper ends by itself when its standard input closes.
    if (m_keyboard >= 0)
        close(m_keyboard);
    m_keyboard = -1;
    m_heard.clear();
    // Clients first, then whatever detached starts left us, KWin and the bus last.
    std::vector<pid_t> started(m_started.rbegin(), m_started.rend());
    std::vector<pid_t> others;
    for (pid_t pid : ourDescendants()) {
        if (std::find(started.begin(), started.end(), pid) == started.end())
            others.push_back(pid);
    }
    endProcesses(others);
    // Newest first: clients, the keyboard, KWin, then the bus.
    endProcesses(started);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    m_started.clear();
    m_ready = false;
    unsetenv("WAYLAND_DISPLAY");
    if (!m_home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
        m_home.clear();
    }
}

// A descriptor for the output takes precedence over a file name and redirects stdout alone; a file
// takes stderr as well. With neither, the child writes where the test does.
pid_t KWinSession::spawn(const std::vector<std::string>& arguments, const std::string& output, int outputFd,
                         int inputFd) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    } else if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    m_started.push_back(pid);
    return pid;
}

pid_t KWinSession::startClient(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return spawn(all, {});
}

std::vector<pid_t> KWinSession::processesOf(const std::string& program) const {
    // Ended children would otherwise linger as zombies. This takes the exit status of any child,
    // so nobody can wait for it afterwards.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> found;
    for (pid_t pid : ourDescendants()) {
        std::error_code error;
        // Compares full paths of binaries, so a bare program name finds nothing. A process that is
        // gone by now gives an error and is left out.
        auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe == program)
            found.push_back(pid);
    }
    return found;
}

} // namespace tarv::test
