/*
 * Answers questions about a session from the facts already gathered, without asking the system.
 * Bus and global names must match exactly, desktop names without regard to case.
 */
#include "platform/session/session_facts.h"

#include "platform/core/ascii.h"

#include <algorithm>

namespace tarv {

bool SessionFacts::offersGlobal(std::string_view interface) const {
    return std::find(waylandGlobals.begin(), waylandGlobals.end(), interface) != waylandGlobals.end();
}

bool SessionFacts::hasBusName(std::string_view name) const {
    return std::find(busNames.begin(), busNames.end(), name) != busNames.end();
}

bool SessionFacts::desktopIs(std::string_view name) const {
    std::string_view rest = currentDesktop;
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view part = rest.substr(0, colon);
        if (equalsIgnoringCase(part, name))
            return true;
        // Without this break, npos + 1 would wrap to 0, remove nothing and loop for ever. For
        // "ubuntu:GNOME" the first pass removes seven characters and the second, if it does not
        // match, ends here.
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

SessionKind sessionKind(const SessionFacts& facts) {
    if (!facts.waylandDisplay.empty())
        return SessionKind::Wayland;
    if (!facts.x11Display.empty())
        return SessionKind::X11;
    return SessionKind::NoDisplay;
}

std::string desktopName(const SessionFacts& facts) {
    // A sway socket outranks the desktop variable, which may be empty or name something else.
    if (!facts.swaySocket.empty() || facts.desktopIs("sway"))
        return "sway";
    std::string_view desktop = facts.currentDesktop;
    if (!desktop.empty())
        return std::string(desktop.substr(0, desktop.find(':')));
    return "this Wayland compositor";
}

} // namespace tarv
