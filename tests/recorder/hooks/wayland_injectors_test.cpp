// Which way of playing macros each Wayland desktop gets, from the session's facts alone.
#include "platform/core/fake/virtual_time.h"
#include "recorder/hooks/wayland_injectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarv::rec {
namespace {

std::vector<std::string> fitting(const SessionFacts& facts) {
    fake::VirtualEventLoop loop;
    std::vector<std::string> names;
    for (const BackendCandidate<InputInjector>& candidate : waylandInjectors(loop, loop.clock())) {
        if (candidate.fits(facts))
            names.push_back(candidate.name);
    }
    return names;
}

TEST(WaylandInjectors, KWinsFakeInputComesFirstOnKdeAndNowhereElse) {
    const std::string kwin = "KWin's fake input";
    SessionFacts plasma;
    plasma.waylandDisplay = "wayland-0";
    plasma.waylandAnswered = true;
    plasma.currentDesktop = "KDE";
    plasma.busNames = {"org.kde.KWin", "org.freedesktop.portal.Desktop"};
    // KWin offers a virtual keyboard too, but no virtual pointer beside it.
    plasma.waylandGlobals = {"wl_seat", "org_kde_kwin_fake_input", "zwp_virtual_keyboard_manager_v1"};
    SessionFacts refused = plasma;
    refused.waylandGlobals = {"wl_seat"};
    SessionFacts sway;
    sway.waylandDisplay = "wayland-1";
    sway.waylandAnswered = true;
    sway.swaySocket = "/run/user/1000/sway-ipc.sock";
    sway.waylandGlobals = {"wl_seat", "zwp_virtual_keyboard_manager_v1", "zwlr_virtual_pointer_manager_v1"};
    SessionFacts gnome;
    gnome.waylandDisplay = "wayland-0";
    gnome.waylandAnswered = true;
    gnome.currentDesktop = "GNOME";
    gnome.busNames = {"org.gnome.Mutter.RemoteDesktop", "org.freedesktop.portal.Desktop"};

    struct Case {
        const char* what;
        const SessionFacts& facts;
        bool kwinFirst;
        bool kwinFits;
    } cases[] = {
        {"Plasma granting fake input", plasma, true, true},
        {"Plasma refusing it: tried, so that the failure says what grants it", refused, true, true},
        {"sway", sway, false, false},
        {"GNOME", gnome, false, false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = fitting(c.facts);
        EXPECT_EQ(!names.empty() && names.front() == kwin, c.kwinFirst) << c.what;
        EXPECT_EQ(std::find(names.begin(), names.end(), kwin) != names.end(), c.kwinFits) << c.what;
    }
}

} // namespace
} // namespace tarv::rec
