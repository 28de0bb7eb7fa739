// The one harness of the tests that need a GNOME desktop: a private session bus (it starts the
// desktop portal and xdg-desktop-portal-gnome on demand, as a desktop's bus does), a headless
// mutter or GNOME Shell on a 1280x800 virtual monitor, and a keyboard of the test's own through
// mutter's remote desktop interface that stays plugged in. While it lives, this process's
// DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY (an absolute path, so a program with a runtime
// directory of its own finds it) and XDG_CURRENT_DESKTOP name it. Everything it started, and
// every program those left behind, ends with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarv::test {

enum class GnomeCompositor { Mutter, GnomeShell };

class GnomeSession {
  public:
    // A GNOME Shell extension, installed for the session's user and turned on before it starts.
    struct ShellExtension {
        std::string uuid;
        std::string directory; // its metadata.json and extension.js
    };

    explicit GnomeSession(GnomeCompositor compositor = GnomeCompositor::Mutter,
                          const std::vector<ShellExtension>& extensions = {});
    ~GnomeSession();
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;

    // False when the bus, the compositor or the keyboard did not come up; why() says which.
    bool ready() const { return m_ready; }
    const std::string& why() const { return m_why; }
    const std::string& waylandDisplay() const { return m_waylandDisplay; }
    // The home the desktop's own programs were given (GNOME Shell finds its extensions below).
    const std::string& home() const { return m_home; }

    // Each keysym pressed and released in turn on the test's keyboard.
    bool typeKeysyms(std::initializer_list<std::uint32_t> keysyms);
    // Printable ASCII, each character by its keysym (the compositor adds the Shift it needs).
    bool typeText(const std::string& text);
    // The keys pressed and released while a modifier (a keysym such as Alt_L) is held.
    bool typeHolding(std::uint32_t modifier, std::initializer_list<std::uint32_t> keysyms);
    // Answers the RemoteDesktop portal's dialog once it has the keyboard: turns on "allow remote
    // interaction" and presses Share.
    bool answerConsentDialog();

    // Whether the program (running with accessibility on) counts its top-level window of that
    // title as the active one, as its accessibility bus says. A toolkit may take a window's
    // activation in its own time after the compositor gave it the keyboard, and keys that come
    // before then miss the window's shortcuts.
    bool activeInProgram(pid_t program, const std::string& title);

    // Starts a program on the desktop as a child of this process.
    pid_t startClient(const std::string& program, const std::vector<std::string>& arguments = {});
    // Processes running the program whose parent is this process or one of its descendants.
    std::vector<pid_t> processesOf(const std::string& program) const;

    void stop();

  private:
    struct Bus;
    pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    std::vector<std::string> desktopEnvironment() const;
    std::string startBus(const std::string& name);
    bool fail(std::string why);
    bool sendKeysym(std::uint32_t keysym, bool pressed);

    bool m_ready = false;
    std::string m_why;
    std::string m_base;
    std::string m_home;
    std::string m_runtime;
    std::string m_waylandDisplay;
    std::string m_systemBus;
    std::vector<pid_t> m_started;
    std::vector<std::pair<std::string, std::string>> m_savedEnvironment; // name, "=value" or "" if unset
    Bus* m_bus = nullptr;
};

} // namespace tarv::test
