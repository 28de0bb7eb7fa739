/*
 * Brings up a private GNOME desktop for a test and takes it down again. The constructor goes step
 * by step from a scratch directory over the buses and the compositor to a keyboard made through
 * mutter's D-Bus interface; the first step that fails leaves its reason through fail() and ends
 * the construction with m_ready still false. Typed text is turned into keysyms, and each press and
 * release is a D-Bus call of its own on the connection held in Bus. The started processes and the
 * changed environment variables are recorded in order, and stop() walks both records backwards,
 * also after a construction that ended halfway.
 */
#include "tests/support/gnome_session.h"

#include "tests/support/descendants.h"
#include "tests/support/wait_for.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarv::test {

namespace {

// Both the bus name and the interface of CreateSession; the calls on the session it returns use
// the interface with ".Session" appended.
constexpr const char* kMutterRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
// A bare name, so the compositor makes the socket in its XDG_RUNTIME_DIR; the constructor
// therefore looks for it under m_runtime.
constexpr const char* kSocketName = "tarvex-gnome-0";
// The test extension of shell_started/ owns it once GNOME Shell has left its start-up overview.
constexpr const char* kShellStarted = "org.tarvex.tests.ShellStarted";
// X keysyms of the keys the consent dialog is answered with, and of the warm-up key.
constexpr std::uint32_t kTab = 0xff09;
// Keysyms of printable ASCII equal the character codes, which typeText() also relies on.
constexpr std::uint32_t kSpace = 0x20;
constexpr std::uint32_t kReturn = 0xff0d;
constexpr std::uint32_t kShift = 0xffe1;

// A failed call reads the same as a name without an owner, so the start-up wait simply asks again.
bool nameHasOwner(sd_bus* bus, const char* name) {
    sd_bus_message* reply = nullptr;
    // sd-bus stores a "b" as an int; a bool would be too small for it.
    int has = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", nullptr, &reply, "s", name) >= 0)
        sd_bus_message_read(reply, "b", &has);
    sd_bus_message_unref(reply);
    return has != 0;
}

} // namespace

// Keeps sd-bus out of the header. The session holds it by a raw pointer that stop() deletes, which
// closes both connections.
struct GnomeSession::Bus {
    sd_bus* bus = nullptr;
    std::string keyboard;            // the path of mutter's remote desktop session of the test
    sd_bus* accessibility = nullptr; // the accessibility bus, once asked
    ~Bus() {
        if (accessibility)
            sd_bus_flush_close_unref(accessibility);
        if (bus)
            sd_bus_flush_close_unref(bus);
    }
};

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
// GetState answers with 32-bit words of state bits. State number 1 is bit 1 of the first word, so
// the mask is 2.
constexpr std::uint32_t kStateActive = 1u << 1; // ATSPI_STATE_ACTIVE

// An object on the accessibility bus is addressed by the bus name of its program and a path within
// it, the same pair that GetChildren returns as "(so)".
struct AccessibleObject {
    std::string name;
    std::string path;
};

// A failed call gives an empty list, as an object without children does.
std::vector<AccessibleObject> accessibleChildren(sd_bus* bus, const AccessibleObject& parent) {
    std::vector<AccessibleObject> children;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, parent.name.c_str(), parent.path.c_str(), kAccessible, "GetChildren", nullptr,
                           &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "(so)") > 0) {
        // Both pointers lead into the reply, so the strings are copied before it is released.
        const char* name = nullptr;
        const char* path = nullptr;
        while (sd_bus_message_read(reply, "(so)", &name, &path) > 0)
            children.push_back({name, path});
    }
    sd_bus_message_unref(reply);
    return children;
}

std::string accessibleName(sd_bus* bus, const AccessibleObject& object) {
    char* name = nullptr;
    std::string text;
    if (sd_bus_get_property_string(bus, object.name.c_str(), object.path.c_str(), kAccessible, "Name",
                                   nullptr, &name) >= 0 &&
        name)
        text = name;
    // The property's string is allocated for the caller; after a failed call it is still null,
    // which free() accepts.
    std::free(name);
    return text;
}

// Reads the first word alone, which holds states 0 to 31. A failed call gives 0, so the object
// counts as having no state set.
std::uint32_t accessibleState(sd_bus* bus, const AccessibleObject& object) {
    sd_bus_message* reply = nullptr;
    std::uint32_t low = 0;
    if (sd_bus_call_method(bus, object.name.c_str(), object.path.c_str(), kAccessible, "GetState", nullptr,
                           &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "u") > 0)
        sd_bus_message_read(reply, "u", &low);
    sd_bus_message_unref(reply);
    return low;
}

} // namespace

// Only stores the reason: m_ready needs no change, since it stays false until the constructor's
// last statement.
bool GnomeSession::fail(std::string why) {
    m_why = std::move(why);
    return false;
}

// The environment of the programs spawn() starts: this process's own, with the listed variables
// taken out and the desktop's values put in. It reads environ anew at each call, so what the
// constructor has set by then, such as DBUS_SESSION_BUS_ADDRESS, is passed on. DISPLAY gets no
// replacement, which leaves the desktop's programs without an X display.
std::vector<std::string> GnomeSession::desktopEnvironment() const {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        std::string_view entry(*variable);
        for (const char* name :
             {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=",
              "DISPLAY=", "GSETTINGS_BACKEND=", "DBUS_SYSTEM_BUS_ADDRESS="}) {
            // The "=" at the end makes the match exact: "DISPLAY=:0" is dropped, while
            // "WAYLAND_DISPLAY=..." does not begin with it and stays.
            if (entry.starts_with(name)) {
                entry = {};
                break;
            }
        }
        if (!entry.empty())
            environment.emplace_back(entry);
    }
    environment.push_back("HOME=" + m_home);
    environment.push_back("XDG_CONFIG_HOME=" + m_home + "/.config");
    environment.push_back("XDG_DATA_HOME=" + m_home + "/.local/share");
    environment.push_back("XDG_CACHE_HOME=" + m_home + "/.cache");
    environment.push_back("XDG_RUNTIME_DIR=" + m_runtime);
    environment.push_back("XDG_CURRENT_DESKTOP=GNOME");
    // Settings are read from a file of the harness, and no dconf service writes into a home.
    environment.push_back("GSETTINGS_BACKEND=keyfile");
    // Filled for GNOME Shell alone. With mutter the variable is left out, an inherited value
    // included, and programs fall back to the default address.
    if (!m_systemBus.empty())
        environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + m_systemBus);
    return environment;
}

// Starts a program found on PATH and records its pid; -1 when it could not be started. The order
// of these calls becomes the order in m_started, from which stop() derives what to end last.
pid_t GnomeSession::spawn(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // envp wants writable strings, and they have to outlive the posix_spawnp call.
    std::vector<std::string> copy = environment;
    std::vector<char*> envp;
    for (std::string& entry : copy)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!std::getenv("TARVEX_TEST_DESKTOP_OUTPUT")) {
        // Their warnings about the services a bare desktop lacks are noise in the test output.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Has to come after the open: file actions run in order, and this one copies what stdout
        // is at that moment.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself; any value but 0 means there is no child to
    // record.
    if (failed)
        return -1;
    m_started.push_back(pid);
    return pid;
}

// A bus daemon of its own; its address, or empty when it did not say one.
std::string GnomeSession::startBus(const std::string& name) {
    int addressPipe[2];
    if (pipe2(addressPipe, O_CLOEXEC) != 0)
        return {};
    // The copy gets the lowest free number from 10 up and, unlike the pipe's own ends, no
    // close-on-exec flag. So the daemon inherits the write end under the number it is told, clear
    // of the stdout and stderr that spawn() redirects, and the read end stays here.
    int writeEnd = fcntl(addressPipe[1], F_DUPFD, 10);
    close(addressPipe[1]);
    pid_t daemon =
        spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + m_base + "/" + name,
               "--print-address=" + std::to_string(writeEnd)},
              desktopEnvironment());
    // With our copy closed the daemon holds the write end, so its exit shows up as end of file
    // below instead of using up the 20 seconds.
    close(writeEnd);
    std::string address;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A daemon that did not start has pid -1, which skips the loop and gives an empty address.
    while (daemon > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{addressPipe[0], POLLIN, 0};
        // Waits in slices of 200 ms, so the deadline is looked at even when nothing arrives.
        if (poll(&readable, 1, 200) <= 0)
            continue;
        char c;
        // Byte by byte up to the newline, which is not part of the address; end of file stops the
        // loop too.
        if (read(addressPipe[0], &c, 1) != 1 || c == '\n')
            break;
        address += c;
    }
    close(addressPipe[0]);
    return address;
}

GnomeSession::GnomeSession(GnomeCompositor compositor, const std::vector<ShellExtension>& extensions) {
    // Programs that detached starts leave behind are handed to us, so the test can count and end them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tarvex-gnome-XXXXXX";
    // mkdtemp writes the final name over the X's in pattern. When it fails, m_base stays empty and
    // stop() has no directory to remove.
    if (!mkdtemp(pattern.data())) {
        fail("no scratch directory");
        return;
    }
    m_base = pattern;
    m_home = m_base + "/home";
    m_runtime = m_base + "/run";
    std::filesystem::create_directories(m_home + "/.config/glib-2.0/settings");
    // Without animations a switch the test's keys turn on is on at once, so the dialog's Share
    // button can take the next key.
    std::string settings = "[org/gnome/desktop/interface]\nenable-animations=false\n";
    std::vector<ShellExtension> installed = extensions;
    // The wait for GNOME Shell further down needs the bus name this extension takes, so it is
    // installed whatever the test asked for.
    if (compositor == GnomeCompositor::GnomeShell)
        installed.push_back({"shell-started@tests.tarvex.org", TARVEX_TEST_SHELL_STARTED_EXTENSION});
    if (!installed.empty()) {
        std::string enabled;
        for (const ShellExtension& extension : installed) {
            const std::string target = m_home + "/.local/share/gnome-shell/extensions/" + extension.uuid;
            std::filesystem::create_directories(target);
            std::error_code error;
            std::filesystem::copy(extension.directory, target, std::filesystem::copy_options::recursive,
                                  error);
            // Builds the list in GVariant text: the uuids a@x and b@y become 'a@x', 'b@y', which
            // the settings line puts in brackets.
            enabled += (enabled.empty() ? "'" : ", '") + extension.uuid + "'";
        }
        settings += "[org/gnome/shell]\nenabled-extensions=[" + enabled + "]\n";
    }
    // This is where GSettings' keyfile backend looks below XDG_CONFIG_HOME, which
    // desktopEnvironment() points at this .config directory.
    if (FILE* file = std::fopen((m_home + "/.config/glib-2.0/settings/keyfile").c_str(), "w")) {
        std::fputs(settings.c_str(), file);
        std::fclose(file);
    }
    // A runtime directory has to belong to its user alone, hence 0700. It must exist before the
    // compositor makes its socket there.
    mkdir(m_runtime.c_str(), 0700);
    // Saves a variable before it is changed. The "=" in front tells a variable set to nothing,
    // saved as "=", from one that was not set, saved as "".
    auto keep = [this](const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_savedEnvironment.emplace_back(name, old ? std::string("=") + old : std::string());
        setenv(name, value.c_str(), 1);
    };

    if (compositor == GnomeCompositor::GnomeShell) {
        // The shell asks the system bus for logind and friends; a bus of its own that has none of
        // them lets it run on without them.
        m_systemBus = startBus("system_bus_socket");
        if (m_systemBus.empty()) {
            fail("the stand-in system bus did not start");
            return;
        }
    }
    // Started after the system bus, so that this daemon, and the services it starts, already get
    // that bus's address.
    const std::string sessionBus = startBus("session_bus_socket");
    if (sessionBus.empty()) {
        fail("the session bus did not start");
        return;
    }
    // Has to precede the connection, which finds the bus through this variable, and the
    // compositor's start, which inherits it.
    keep("DBUS_SESSION_BUS_ADDRESS", sessionBus);
    // Released by stop(), which the destructor also runs after a failed step, since the
    // constructor returns normally then.
    m_bus = new Bus;
    if (sd_bus_open_user(&m_bus->bus) < 0) {
        fail("cannot connect to the session bus");
        return;
    }

    const char* program = compositor == GnomeCompositor::Mutter ? "mutter" : "gnome-shell";
    if (spawn({program, "--headless", "--no-x11", "--virtual-monitor", "1280x800", "--wayland-display",
               kSocketName},
              desktopEnvironment()) <= 0) {
        fail(std::string("cannot start ") + program);
        return;
    }
    m_waylandDisplay = m_runtime + "/" + kSocketName;
    // The start of the process says little, so the wait is for what the later steps use: the
    // Wayland socket, mutter's remote desktop name and, for GNOME Shell, the extension's name.
    // They have 30 seconds together.
    const bool up = waitFor(
        [&] {
            return std::filesystem::exists(m_waylandDisplay) &&
                   nameHasOwner(m_bus->bus, kMutterRemoteDesktop) &&
                   (compositor == GnomeCompositor::Mutter || nameHasOwner(m_bus->bus, kShellStarted));
        },
        std::chrono::seconds(30));
    if (!up) {
        fail(std::string(program) + " did not come up");
        return;
    }
    keep("WAYLAND_DISPLAY", m_waylandDisplay);
    keep("XDG_CURRENT_DESKTOP", "GNOME");

    // Services the bus starts on demand (the portals) get the desktop's display and kind.
    sd_bus_message* update = nullptr;
    sd_bus_message_new_method_call(m_bus->bus, &update, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "UpdateActivationEnvironment");
    sd_bus_message_open_container(update, 'a', "{ss}");
    // The session bus daemon was started before there was a display, so what it would hand to its
    // services is brought up to date here.
    for (const std::string& entry : desktopEnvironment()) {
        const auto equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        if (name.starts_with("XDG_") || name == "HOME" || name == "GSETTINGS_BACKEND")
            sd_bus_message_append(update, "{ss}", name.c_str(), entry.substr(equals + 1).c_str());
    }
    // Added by hand: the filter above lets no WAYLAND_DISPLAY through.
    sd_bus_message_append(update, "{ss}", "WAYLAND_DISPLAY", m_waylandDisplay.c_str());
    sd_bus_message_close_container(update);
    // A timeout of 0 means sd-bus's default, not an endless wait.
    const int updated = sd_bus_call(m_bus->bus, update, 0, nullptr, nullptr);
    sd_bus_message_unref(update);
    if (updated < 0) {
        fail("the bus took no activation environment");
        return;
    }

    // The test's keyboard: a remote desktop session of mutter's own, kept for the session's life.
    sd_bus_message* reply = nullptr;
    const char* path = nullptr;
    if (sd_bus_call_method(m_bus->bus, kMutterRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                           kMutterRemoteDesktop, "CreateSession", nullptr, &reply, "") < 0 ||
        sd_bus_message_read(reply, "o", &path) < 0 || !path) {
        sd_bus_message_unref(reply);
        fail("mutter made no remote desktop session");
        return;
    }
    // path leads into the reply, so it is copied before the reply is released.
    m_bus->keyboard = path;
    sd_bus_message_unref(reply);
    if (sd_bus_call_method(m_bus->bus, kMutterRemoteDesktop, m_bus->keyboard.c_str(),
                           "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr, nullptr, "") < 0) {
        fail("mutter's remote desktop session did not start");
        return;
    }
    // The first key of a new keyboard can be lost: one that changes nothing goes first.
    if (!typeKeysyms({kShift})) {
        fail("the test's keyboard types nothing");
        return;
    }
    m_ready = true;
}

GnomeSession::~GnomeSession() {
    stop();
}

bool GnomeSession::sendKeysym(std::uint32_t keysym, bool pressed) {
    // There is nothing to type on before the constructor made the keyboard, nor after stop().
    if (!m_bus || m_bus->keyboard.empty())
        return false;
    // Waits for mutter's reply before it returns, so the next key is sent only after this one was
    // answered.
    return sd_bus_call_method(m_bus->bus, kMutterRemoteDesktop, m_bus->keyboard.c_str(),
                              "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym", nullptr,
                              nullptr, "ub", keysym, static_cast<int>(pressed)) >= 0;
}

bool GnomeSession::typeKeysyms(std::initializer_list<std::uint32_t> keysyms) {
    for (std::uint32_t keysym : keysyms) {
        if (!sendKeysym(keysym, true) || !sendKeysym(keysym, false))
            return false;
    }
    return true;
}

bool GnomeSession::typeText(const std::string& text) {
    // unsigned char keeps a byte from being sign-extended into a huge keysym. "Hi" is typed as
    // 0x48 and 0x69.
    for (unsigned char c : text) {
        if (!typeKeysyms({c}))
            return false;
    }
    return true;
}

bool GnomeSession::typeHolding(std::uint32_t modifier, std::initializer_list<std::uint32_t> keysyms) {
    if (!sendKeysym(modifier, true))
        return false;
    const bool typed = typeKeysyms(keysyms);
    // The release comes first in the expression: behind "typed &&" it would be skipped after a
    // failed key, and the modifier would stay down.
    return sendKeysym(modifier, false) && typed;
}

bool GnomeSession::answerConsentDialog() {
    // Tab and Space reach and turn on the switch, two more Tabs lead to Share, and Return presses
    // it. This hangs on the dialog's focus order. True means that the keys were sent, not that the
    // dialog took them.
    return typeKeysyms({kTab, kSpace, kTab, kTab, kReturn});
}

// Goes from the accessibility registry to the applications, picks the one whose bus connection
// belongs to the pid, and reads the state of its window of that title. False also covers a program
// or window that is not there yet, so a caller that expects the window has to ask repeatedly.
bool GnomeSession::activeInProgram(pid_t program, const std::string& title) {
    if (!m_bus)
        return false;
    // The connection is made at the first question and kept. After a failure the pointer is still
    // null, and the next call tries again.
    if (!m_bus->accessibility) {
        sd_bus_message* reply = nullptr;
        const char* address = nullptr;
        if (sd_bus_call_method(m_bus->bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                               nullptr, &reply, "") < 0 ||
            sd_bus_message_read(reply, "s", &address) < 0 || !address) {
            sd_bus_message_unref(reply);
            return false;
        }
        sd_bus* bus = nullptr;
        // This connection is built by hand because its address is none of the standard ones.
        // Marking it as a bus client makes it register with the daemon, without which no call
        // could be routed to other names.
        const bool opened = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address) >= 0 &&
                            sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
        // Released only now because address leads into the reply.
        sd_bus_message_unref(reply);
        if (!opened) {
            sd_bus_unref(bus);
            return false;
        }
        m_bus->accessibility = bus;
    }
    sd_bus* bus = m_bus->accessibility;
    for (const AccessibleObject& application :
         accessibleChildren(bus, {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
        // Stays 0 if the application has left the bus since it was listed, and so matches no
        // program.
        std::uint32_t pid = 0;
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetConnectionUnixProcessID", nullptr, &reply, "s",
                               application.name.c_str()) >= 0)
            sd_bus_message_read(reply, "u", &pid);
        sd_bus_message_unref(reply);
        if (static_cast<pid_t>(pid) != program)
            continue;
        for (const AccessibleObject& window : accessibleChildren(bus, application)) {
            // The first window of that title decides, whatever others of the same name would say.
            if (accessibleName(bus, window) == title)
                return (accessibleState(bus, window) & kStateActive) != 0;
        }
    }
    return false;
}

// Unlike spawn(), this passes on the test's own environment and output. The client keeps the
// test's home and runtime directory and finds the desktop through the variables the constructor
// set.
pid_t GnomeSession::startClient(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    pid_t pid = -1;
    std::vector<char*> argv;
    for (const std::string& argument : all)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    m_started.push_back(pid);
    return pid;
}

std::vector<pid_t> GnomeSession::processesOf(const std::string& program) const {
    // Collects ended children first, adopted ones included, so that they are not counted. It takes
    // the exit status of any child, so a test that wants one has to fetch it earlier.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> found;
    for (pid_t pid : ourDescendants()) {
        std::error_code error;
        // The link holds the full path of the binary, so program has to be given that way. A
        // process that ended meanwhile gives an error and is passed over.
        auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe == program)
            found.push_back(pid);
    }
    return found;
}

void GnomeSession::stop() {
    // The connections close before the buses behind them are ended.
    delete m_bus;
    m_bus = nullptr;
    // Clients and what the bus started first, then the compositor, the buses last.
    std::vector<pid_t> started(m_started.rbegin(), m_started.rend());
    std::vector<pid_t> others;
    for (pid_t pid : ourDescendants()) {
        if (std::find(started.begin(), started.end(), pid) == started.end())
            others.push_back(pid);
    }
    endProcesses(others);
    // Newest first: for GNOME Shell that is the clients, the shell, the session bus and then the
    // system bus.
    endProcesses(started);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    m_started.clear();
    // Going backwards gives a variable that was changed twice its oldest value. The + 1 below
    // skips the "=" that keep() put in front.
    for (auto it = m_savedEnvironment.rbegin(); it != m_savedEnvironment.rend(); ++it) {
        if (it->second.empty())
            unsetenv(it->first.c_str());
        else
            setenv(it->first.c_str(), it->second.c_str() + 1, 1);
    }
    m_savedEnvironment.clear();
    m_ready = false;
    // Only now are the programs that used the directory ended. Clearing m_base makes a second
    // stop(), such as the destructor's, leave the disk alone.
    if (!m_base.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_base, ignored);
        m_base.clear();
    }
}

} // namespace tarv::test
