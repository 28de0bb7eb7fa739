// The one harness of the tests that need a Wayland compositor: a headless sway of its own
// (software rendering, no input devices, Xwayland only when asked for), run as an unprivileged
// user because sway refuses root, with a virtual keyboard of the test's layout plugged in for the
// whole session (a headless compositor has no keyboard, and the first key of each new one is
// lost). WAYLAND_DISPLAY (an absolute path) and SWAYSOCK are set in this process for what it
// starts; DISPLAY is Xwayland's, or removed. Everything it started ends with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarv::test {

struct SwayOptions {
    std::string layout = "us";
    std::string variant;
    // Lines for sway's configuration ("no_focus [app_id=...]").
    std::string configuration;
    // sway's own Xwayland, started with sway, for X programs; this process's user may use it.
    bool xwayland = false;
};

class SwaySession {
  public:
    explicit SwaySession(SwayOptions options = {});
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // False when sway or the keyboard did not come up; why() says what happened.
    bool ready() const { return m_ready; }
    std::string why() const;
    const std::string& waylandDisplay() const { return m_waylandDisplay; }
    const std::string& swaySocket() const { return m_swaySocket; }
    // Xwayland's display (":2"); "" without Xwayland.
    const std::string& xDisplay() const { return m_xDisplay; }

    // swaymsg against this sway: its output, "" when it failed.
    std::string message(const std::string& arguments) const;
    // The windows of the tree (get_tree) whose app_id is this one.
    int windowsWithAppId(const std::string& appId) const;
    // The nodes of the tree with this title (X programs' windows too, which have no app_id).
    int windowsNamed(const std::string& title) const;
    // The app_id and the title of the focused window, "" when none.
    std::string focusedAppId() const { return focused("app_id"); }
    std::string focusedTitle() const { return focused("name"); }

    // The session's own keyboard, as a user presses its keys (evdev keycodes, the modifiers
    // following them): the keys go down in order and come up in reverse, as a chord such as
    // {KEY_LEFTCTRL, KEY_PAUSE}.
    bool pressKeys(const std::vector<std::uint32_t>& chord);
    // Text of characters that the layout has on keys of their own, without Shift.
    bool typeText(const std::string& text);

    // What the programs started with startClient wrote to standard output and error.
    std::string clientOutput() const;

    // Starts a program in the session as a child of this process.
    pid_t startClient(const std::string& program, const std::vector<std::string>& arguments = {});
    void stop();

  private:
    struct Keyboard;
    std::string focused(const std::string& key) const;
    bool plugInKeyboard(const SwayOptions& options);

    bool m_ready = false;
    std::string m_directory;
    std::string m_waylandDisplay;
    std::string m_swaySocket;
    std::string m_xDisplay;
    pid_t m_sway = 0;
    std::vector<pid_t> m_started;
    std::unique_ptr<Keyboard> m_keyboard;
};

// The text a tarvex_wayland_text_client log shows typed, in order.
std::string textTyped(const std::string& log);

} // namespace tarv::test
