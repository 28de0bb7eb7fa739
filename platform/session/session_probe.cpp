/*
 * Fills the session facts from environment variables first, then, in a Wayland session, from the
 * compositor and the bus. A source that cannot be reached leaves its fields at their defaults, so
 * the probe itself reports no error.
 */
#include "platform/session/session_probe.h"

#include "platform/wayland/wayland_connection.h"

#include <systemd/sd-bus.h>

#include <cstdlib>

namespace tarv {

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A std::string must not be built from a null pointer; an unset variable becomes an empty
    // string.
    return value ? value : "";
}

std::vector<std::string> sessionBusNames() {
    std::vector<std::string> names;
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return names;
    // A service the bus starts on demand (the desktop portal, as a rule) is there for a program
    // as much as one that runs.
    char** list = nullptr;
    char** activatable = nullptr;
    if (sd_bus_list_names(bus, &list, &activatable) >= 0) {
        // sd-bus hands over both arrays and each string in them, so a name is copied before it is
        // freed. A name in both lists is kept twice.
        for (char** found : {list, activatable}) {
            for (char** name = found; name && *name; ++name) {
                names.emplace_back(*name);
                std::free(*name);
            }
            std::free(found);
        }
    }
    sd_bus_flush_close_unref(bus);
    return names;
}

} // namespace

SessionFacts probeSession() {
    SessionFacts facts;
    facts.x11Display = environmentValue("DISPLAY");
    facts.waylandDisplay = environmentValue("WAYLAND_DISPLAY");
    facts.currentDesktop = environmentValue("XDG_CURRENT_DESKTOP");
    facts.swaySocket = environmentValue("SWAYSOCK");
    if (sessionKind(facts) != SessionKind::Wayland)
        return facts;
    if (auto connection = wl::Connection::open(facts.waylandDisplay.c_str())) {
        facts.waylandAnswered = true;
        for (const wl::Global& global : (*connection)->globals())
            facts.waylandGlobals.push_back(global.interface);
    }
    facts.busNames = sessionBusNames();
    return facts;
}

} // namespace tarv
