/*
 * Starts a private sway in a scratch directory and drives it over two channels: swaymsg on its
 * socket for questions about windows, and a Wayland connection with a virtual keyboard for input.
 * The constructor writes the configuration, starts sway, waits for a ready file that sway's own
 * exec line produces, exports the names found in it to this process's environment and plugs in the
 * keyboard last. An early return on the way leaves the session not ready, while the members set so
 * far let stop() clean up. Window questions search swaymsg's JSON as plain text, so they depend on
 * its spacing and key order.
 */
#include "tests/support/sway_session.h"

#include "platform/core/files.h"
#include "platform/input/xkb/keymap_lookup.h"
#include "platform/wayland/wayland_connection.h"
#include "tests/support/shell_command.h"
#include "tests/support/wait_for.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarv::test {

namespace {

// The user sway runs as when the tests run as root; made here when the machine lacks it.
constexpr const char* kSwayUser = "tarvex-wayland";

// Returns 0 on failure, so callers test for a pid above 0. The program is looked up on this
// process's PATH, not on the one in the environment passed along. The arrays point into the
// caller's strings, which outlive the call.
pid_t spawnProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        // Appending lets several programs share one log without overwriting each other. Standard
        // error becomes a copy of standard output, so both land in the file in the order written.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

// Asks with SIGTERM, waits up to five seconds, then kills and reaps. The guard matters because
// kill() takes 0 as the caller's whole process group and negative values as groups too.
void endProcess(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Anything but 0 ends the wait: the pid when the child was reaped here, or -1 when it had been
    // reaped before.
    if (!waitFor([&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

const passwd* swayUser() {
    if (const passwd* user = getpwnam(kSwayUser))
        return user;
    run(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kSwayUser);
    // The second lookup decides, whatever useradd returned; null means there is no such user. The
    // entry lies in static storage that a later passwd lookup may overwrite.
    return getpwnam(kSwayUser);
}

// A file that cannot be read counts as empty, which lets the constructor treat a missing ready
// file like an incomplete one.
std::string readText(const std::string& path) {
    Result<std::string> text = files::readFile(path);
    return text ? *text : "";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

int occurrences(const std::string& text, const std::string& needle) {
    int count = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

} // namespace

// A virtual keyboard with the session's layout, kept plugged in.
struct SwaySession::Keyboard {
    std::unique_ptr<xkb::Keymap> keymap;
    std::unique_ptr<xkb::KeyboardState> state;
    std::unique_ptr<wl::Connection> connection;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // The proxies must go while the connection still exists, and the flush sends their destroy
    // requests. The members follow in reverse order, so the state goes before the keymap it was
    // built from.
    ~Keyboard() {
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (connection)
            (void)connection->flush();
    }
};

SwaySession::SwaySession(SwayOptions options) {
    // Programs that detached starts leave behind are handed to us, so they end with the session.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tarvex-sway-XXXXXX";
    // Creates the directory and replaces the X's in the string itself, so the pattern holds the
    // real path afterwards.
    if (!mkdtemp(pattern.data()))
        return;
    m_directory = pattern;
    const std::string runtime = m_directory + "/run";
    const std::string home = m_directory + "/home";
    const std::string ready = m_directory + "/ready";
    mkdir(runtime.c_str(), 0700);
    mkdir(home.c_str(), 0700);
    chmod(m_directory.c_str(), 0755);
    {
        // The enclosing block closes the stream, so the configuration is fully written before sway
        // starts.
        std::ofstream config(m_directory + "/config");
        config << (options.xwayland ? "xwayland force\n" : "xwayland disable\n") << options.configuration
               << "\n"
               << "exec ";
        // Xwayland lets in its own user alone; the ready file waits for this process's user
        // to be let in too.
        if (options.xwayland) {
            const passwd* self = getpwuid(geteuid());
            config << "timeout 10 xhost +si:localuser:" << (self ? self->pw_name : "root")
                   << " > /dev/null && ";
        }
        // Writes display, socket and X display on a line each, the last one empty without
        // Xwayland. The rename makes the file appear complete, so the waiting constructor cannot
        // read half of it. If xhost fails, the && chain stops and no ready file appears.
        config << "printf '%s\\n%s\\n%s\\n' \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" \"$DISPLAY\" > " << ready
               << ".part && mv " << ready << ".part " << ready << "\n";
    }
    std::vector<std::string> command = {"sway", "-c", m_directory + "/config"};
    if (geteuid() == 0) {
        const passwd* user = swayUser();
        if (!user)
            return;
        for (const std::string& path : {m_directory, runtime, home}) {
            if (chown(path.c_str(), user->pw_uid, user->pw_gid) != 0)
                return;
        }
        // setpriv drops the ids and then replaces itself with sway, so the spawned pid is still
        // sway's own and stop() signals the right process.
        command.insert(command.begin(), {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
                                         "--regid=" + std::to_string(user->pw_gid), "--clear-groups", "--"});
    }
    const char* path = std::getenv("PATH");
    // The environment consists of these variables alone, so a WAYLAND_DISPLAY or DISPLAY of the
    // surrounding desktop does not reach sway.
    m_sway = spawnProgram(command,
                          {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + home,
                           "XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                           "WLR_RENDERER=pixman"},
                          m_directory + "/sway.log");
    if (m_sway <= 0)
        return;
    // Also stops waiting when sway has exited, so a failed start need not take the full 20
    // seconds. That makes the result true without a ready file as well, which is why the names are
    // checked next: no file gives no lines, and 0 is below 2.
    const bool started =
        waitFor([&] { return std::filesystem::exists(ready) || waitpid(m_sway, nullptr, WNOHANG) != 0; },
                std::chrono::seconds(20));
    std::vector<std::string> names = lines(readText(ready));
    if (!started || names.size() < 2 || names[0].empty())
        return;
    m_waylandDisplay = runtime + "/" + names[0];
    m_swaySocket = names[1];
    // startClient() copies this process's environment, so these must be set before a client
    // starts.
    setenv("WAYLAND_DISPLAY", m_waylandDisplay.c_str(), 1);
    setenv("SWAYSOCK", m_swaySocket.c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "sway", 1);
    if (options.xwayland) {
        if (names.size() < 3 || names[2].empty())
            return;
        m_xDisplay = names[2];
        setenv("DISPLAY", m_xDisplay.c_str(), 1);
    } else {
        // Keeps clients from inheriting the X display of a surrounding desktop.
        unsetenv("DISPLAY");
    }
    m_ready = plugInKeyboard(options);
}

SwaySession::~SwaySession() {
    stop();
}

// May return false with m_keyboard already made but no keyboard in it, hence the double test in
// pressKeys().
bool SwaySession::plugInKeyboard(const SwayOptions& options) {
    auto keymap = xkb::Keymap::fromNames({options.layout, options.variant, ""});
    auto connection = wl::Connection::open(m_waylandDisplay.c_str());
    if (!keymap || !connection)
        return false;
    m_keyboard = std::make_unique<Keyboard>();
    m_keyboard->keymap = std::move(*keymap);
    m_keyboard->state = std::make_unique<xkb::KeyboardState>(*m_keyboard->keymap);
    m_keyboard->connection = std::move(*connection);
    wl::Connection& wayland = *m_keyboard->connection;
    auto* seat = static_cast<wl_seat*>(wayland.bind("wl_seat", &wl_seat_interface, 1));
    m_keyboard->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wayland.bind("zwp_virtual_keyboard_manager_v1", &zwp_virtual_keyboard_manager_v1_interface, 1));
    if (!seat || !m_keyboard->manager)
        return false;
    m_keyboard->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_keyboard->manager, seat);
    const std::string text = m_keyboard->keymap->text();
    int fd = memfd_create("tarvex-test-keymap", MFD_CLOEXEC);
    // The size counts the terminating null, which the keymap format requires: a text of 10
    // characters is written and announced as 11 bytes.
    if (fd < 0 || write(fd, text.c_str(), text.size() + 1) != static_cast<ssize_t>(text.size() + 1)) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    // The keymap has to come before the first key; the protocol treats a key without one as an
    // error.
    zwp_virtual_keyboard_v1_keymap(m_keyboard->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(text.size() + 1));
    // libwayland duplicates the descriptor when it queues the request, so this copy can be closed
    // before anything is sent.
    close(fd);
    // One key makes it the seat's keyboard, so clients get its keymap; the tap itself is lost.
    zwp_virtual_keyboard_v1_key(m_keyboard->keyboard, 0, 42, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(m_keyboard->keyboard, 0, 42, WL_KEYBOARD_KEY_STATE_RELEASED);
    // Returns once sway has handled the requests above, so the keyboard is in place when the
    // session reports ready.
    return wayland.roundtrip();
}

// A chord {a, b} goes out as a down, b down, b up, a up. The closing round trip means that sway
// has taken the keys, not that the focused client has handled them.
bool SwaySession::pressKeys(const std::vector<std::uint32_t>& chord) {
    if (!m_keyboard || !m_keyboard->keyboard)
        return false;
    Keyboard& keyboard = *m_keyboard;
    auto send = [&](std::uint32_t key, bool down) {
        // The protocol's time is 32 bits of milliseconds, so the cast wraps after about 49 days of
        // clock time.
        const auto time = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::steady_clock::now().time_since_epoch())
                                                         .count());
        zwp_virtual_keyboard_v1_key(keyboard.keyboard, time, key,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        // A virtual keyboard's modifiers are its client's to tell, as a keyboard's driver would.
        if (down ? keyboard.state->press(key) : keyboard.state->release(key)) {
            // Sent after the key that changed the modifiers and before the next one, so the
            // following key in the chord is read with them.
            const xkb::KeyboardState::Serialized mods = keyboard.state->serialized();
            zwp_virtual_keyboard_v1_modifiers(keyboard.keyboard, mods.depressed, mods.latched, mods.locked,
                                              mods.group);
        }
    };
    for (std::uint32_t key : chord)
        send(key, true);
    for (auto key = chord.rbegin(); key != chord.rend(); ++key)
        send(*key, false);
    return keyboard.connection->roundtrip();
}

// Searches the keymap anew for each character and presses the key as a chord of one, so a doubled
// letter gives two separate presses. It stops at the first character without a key; those before
// it have already been typed.
bool SwaySession::typeText(const std::string& text) {
    if (!m_keyboard)
        return false;
    xkb_keymap* keymap = m_keyboard->keymap->keymap();
    for (char c : text) {
        std::uint32_t found = 0;
        for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap);
             keycode <= xkb_keymap_max_keycode(keymap); ++keycode) {
            const xkb_keysym_t* keysyms = nullptr;
            // Looks at the first layout's unshifted level and wants exactly one symbol there. In
            // the US layout "a" is found, while "A" sits one level up and makes typeText() return
            // false. The inner cast keeps a char above 127 from being sign-extended.
            if (xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &keysyms) == 1 &&
                xkb_keysym_to_utf32(keysyms[0]) ==
                    static_cast<std::uint32_t>(static_cast<unsigned char>(c))) {
                // XKB keycodes are evdev codes plus 8: keycode 38 becomes 30. That leaves 0 free
                // to mean not found.
                found = keycode - 8;
                break;
            }
        }
        if (found == 0 || !pressKeys({found}))
            return false;
    }
    return true;
}

// Has a log to show only while the scratch directory exists, so ask before stop(), which deletes
// it and clears the path.
std::string SwaySession::why() const {
    if (m_directory.empty())
        return "no scratch directory";
    return "sway did not come up: " + readText(m_directory + "/sway.log");
}

std::string SwaySession::message(const std::string& arguments) const {
    // The socket path is quoted but the arguments are not, so callers can pass several words and
    // must quote for the shell themselves.
    CommandOutput output = runCommand("swaymsg -s " + shellQuoted(m_swaySocket) + " " + arguments);
    return output.status == 0 ? output.text : "";
}

int SwaySession::windowsWithAppId(const std::string& appId) const {
    // The closing quote makes the match exact: "term" does not count "terminal". The id must be
    // spelled as JSON writes it, and a failed swaymsg gives 0.
    return occurrences(message("-t get_tree"), "\"app_id\": \"" + appId + "\"");
}

int SwaySession::windowsNamed(const std::string& title) const {
    // Nothing filters by node type, so a workspace or output of the same name counts too.
    return occurrences(message("-t get_tree"), "\"name\": \"" + title + "\"");
}

std::string SwaySession::focused(const std::string& key) const {
    // swaymsg writes a node's "name" and "app_id" after its "focused"; the next
    // node's "focused" comes after both.
    const std::string tree = message("-t get_tree");
    const std::size_t focused = tree.find("\"focused\": true");
    if (focused == std::string::npos)
        return "";
    const std::string needle = "\"" + key + "\": \"";
    // Steps back to the last "id" before the focused mark, taken as the start of that node, so
    // that a key written ahead of the mark is found as well.
    const std::size_t nodeStart = tree.rfind("\"id\": ", focused);
    const std::size_t nextFocused = tree.find("\"focused\"", focused + 1);
    // With the node at 100 and the next "focused" at 400, a match at 210 belongs to the node and
    // one at 450 to a later node, which gives "". For the last node there is no next mark, and
    // npos lets any match pass. A null value has no opening quote and so does not match.
    std::size_t at = tree.find(needle, nodeStart == std::string::npos ? 0 : nodeStart);
    if (at == std::string::npos || at > nextFocused)
        return "";
    const std::size_t start = at + needle.size();
    return tree.substr(start, tree.find('"', start) - start);
}

pid_t SwaySession::startClient(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    // Copied at the time of the call, so variables the test has set since the session started are
    // passed on.
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    pid_t pid = spawnProgram(command, environment, m_directory + "/clients.log");
    if (pid > 0)
        m_started.push_back(pid);
    return pid;
}

std::string SwaySession::clientOutput() const {
    return readText(m_directory + "/clients.log");
}

// Clients end first, while their compositor still runs; the keyboard goes next, since its
// destructor still sends to sway; the directory goes last because it holds the sockets and logs.
// What is ended is also reset, so the destructor can call this again after a test has done so.
void SwaySession::stop() {
    for (pid_t pid : m_started)
        endProcess(pid);
    m_started.clear();
    m_keyboard.reset();
    endProcess(m_sway);
    m_sway = 0;
    if (!m_directory.empty()) {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, which matters
        // because the destructor comes through here.
        std::filesystem::remove_all(m_directory, ignored);
        m_directory.clear();
    }
}

std::string textTyped(const std::string& log) {
    std::string text;
    for (const std::string& line : lines(readText(log))) {
        // key <evdev> down <time> <received> <text>
        std::istringstream fields(line);
        std::string word, key, state, time, received;
        // Skips releases and lines of another shape: "key 30 down 100 105 a" adds "a", while the
        // same line with "up" adds nothing.
        if (!(fields >> word >> key >> state >> time >> received) || word != "key" || state != "down")
            continue;
        std::string rest;
        std::getline(fields, rest);
        // Removes just the one separating space, so a typed space, which leaves two here, still
        // adds one.
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        text += rest;
    }
    return text;
}

} // namespace tarv::test
