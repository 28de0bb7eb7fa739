// Which way of playing macros each Wayland desktop gets, from the session's facts alone.
#include "platform/core/fake/virtual_time.h"
#include "recorder/hooks/wayland_injectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarv::rec {
namespace {

// Names of the candidates that accept the facts, in the order waylandInjectors() lists them, so
// the front name is the one preferred. Only fits() is asked of a candidate; none is started.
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
    // Differs from plasma in its globals alone: the desktop name and the bus names still say KDE.
    // Fake input must therefore fit by those, even where the compositor does not offer it.
    SessionFacts refused = plasma;
    refused.waylandGlobals = {"wl_seat"};
    SessionFacts sway;
    sway.waylandDisplay = "wayland-1";
    sway.waylandAnswered = true;
    sway.swaySocket = "/run/user/1000/sway-ipc.sock";
    sway.waylandGlobals = {"wl_seat", "zwp_virtual_keyboard_manager_v1", "zwlr_virtual_pointer_manager_v1"};
    // No globals are set, so whatever fits here does so by the desktop and the bus names.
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
        // The empty check comes first because front() on an empty list is undefined.
        EXPECT_EQ(!names.empty() && names.front() == kwin, c.kwinFirst) << c.what;
        // Being first and fitting at all are separate checks: on sway and GNOME the name must be
        // absent, not just further down the list.
        EXPECT_EQ(std::find(names.begin(), names.end(), kwin) != names.end(), c.kwinFits) << c.what;
    }
}

// The portal serves GNOME (and KDE without fake input); it is the last resort, and a session whose
// bus has no portal, or whose compositor does not answer, does not try it.
TEST(WaylandInjectors, ThePortalIsGnomesWayAndComesAfterTheCompositorsOwnProtocols) {
    const std::string portal = "the desktop portal's RemoteDesktop";
    SessionFacts gnome;
    gnome.waylandDisplay = "wayland-0";
    gnome.waylandAnswered = true;
    gnome.currentDesktop = "GNOME";
    // Neither global gives a virtual keyboard or pointer, which leaves the portal as the only
    // expected way.
    gnome.waylandGlobals = {"wl_seat", "xdg_activation_v1"};
    gnome.busNames = {"org.gnome.Shell", "org.gnome.Mutter.RemoteDesktop", "org.freedesktop.portal.Desktop"};
    SessionFacts noPortal = gnome;
    noPortal.busNames = {"org.gnome.Shell"};
    // The portal is still on the bus, so the missing answer alone must rule it out.
    SessionFacts unanswered = gnome;
    unanswered.waylandAnswered = false;
    // Both ways fit here, which makes this the case that tests their order.
    SessionFacts swayWithPortal;
    swayWithPortal.waylandDisplay = "wayland-1";
    swayWithPortal.waylandAnswered = true;
    swayWithPortal.swaySocket = "/run/user/1000/sway-ipc.sock";
    swayWithPortal.waylandGlobals = {"wl_seat", "zwp_virtual_keyboard_manager_v1",
                                     "zwlr_virtual_pointer_manager_v1"};
    swayWithPortal.busNames = {"org.freedesktop.portal.Desktop"};

    struct Case {
        const char* what;
        const SessionFacts& facts;
        // The whole list in order: comparing it catches a wrong order as well as a candidate too
        // many. Inside the struct the name hides the function, but the loop below still calls the
        // function.
        std::vector<std::string> fitting;
    } cases[] = {
        {"GNOME", gnome, {portal}},
        {"GNOME whose bus has no portal", noPortal, {}},
        {"a compositor that does not answer", unanswered, {}},
        {"sway with a portal: its virtual keyboard first",
         swayWithPortal,
         {"the virtual keyboard and pointer of wlroots", portal}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitting(c.facts), c.fitting) << c.what;
}

} // namespace
} // namespace tarv::rec
