// What the desktop session offers, read once at start. The backend factories decide from these
// facts alone, so a test can hand them any session.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct SessionFacts {
    std::string x11Display;     // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string currentDesktop; // XDG_CURRENT_DESKTOP: names separated by ':'
    std::string swaySocket;     // SWAYSOCK
    // The compositor answered on waylandDisplay, and the interfaces of the globals it offers.
    bool waylandAnswered = false;
    std::vector<std::string> waylandGlobals;
    // The names on the session bus, those it starts on demand too; empty when there is no bus.
    std::vector<std::string> busNames;

    bool offersGlobal(std::string_view interface) const;
    bool hasBusName(std::string_view name) const;
    // Whether XDG_CURRENT_DESKTOP names the desktop (any of its names; case does not matter).
    bool desktopIs(std::string_view name) const;
};

enum class SessionKind {
    NoDisplay,
    X11,     // DISPLAY alone
    Wayland, // WAYLAND_DISPLAY, with Xwayland beside it when DISPLAY is set too
};

SessionKind sessionKind(const SessionFacts& facts);
// The desktop for the user's messages: "sway", "GNOME", ... else "this Wayland compositor".
std::string desktopName(const SessionFacts& facts);

} // namespace tarv
