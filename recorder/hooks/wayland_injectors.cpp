// A new desktop's way of playing macros is one row of the table below, and its library on the
// target_link_libraries lines of this folder's CMakeLists.txt.
#include "recorder/hooks/wayland_injectors.h"

#include "platform/input/kwin/kwin_fake_input.h"
#include "platform/input/portal/portal_injector.h"
#include "platform/input/wayland/wlroots_injector.h"

namespace tarv::rec {

std::vector<BackendCandidate<InputInjector>> waylandInjectors(EventLoop& loop, Clock& clock) {
    (void)clock;
    return {
        // KWin shows the global only to a program its desktop entry grants; without it, the
        // failure says what grants it. First: KWin may offer a virtual keyboard too, but no
        // pointer beside it.
        {"KWin's fake input",
         [](const SessionFacts& facts) {
             return facts.offersGlobal("org_kde_kwin_fake_input") || facts.hasBusName("org.kde.KWin");
         },
         [&loop](const SessionFacts&) { return kwin::openKWinFakeInput(loop); }},
        {"the virtual keyboard and pointer of wlroots", wl::offersVirtualKeyboard,
         [&loop](const SessionFacts& facts) {
             return wl::openWlrootsInjector(loop, facts.waylandDisplay.c_str());
         }},
        // GNOME and KDE: the desktop asks the user once, then plays what the portal sends.
        {"the desktop portal's RemoteDesktop",
         [](const SessionFacts& facts) {
             return facts.waylandAnswered && facts.hasBusName("org.freedesktop.portal.Desktop");
         },
         [](const SessionFacts&) { return portal::openDesktopPortalInjector(); }},
    };
}

std::string noWaylandInjectorReason(const SessionFacts& facts, const std::vector<std::string>& failures) {
    std::string reason = desktopName(facts) + " (Wayland) offers no way to type into its windows";
    if (!facts.waylandAnswered)
        reason = "the Wayland display " + facts.waylandDisplay + " does not answer";
    else if (failures.empty())
        reason += ": it has neither the virtual keyboard protocol (zwp_virtual_keyboard_manager_v1) nor a "
                  "RemoteDesktop portal";
    for (const std::string& failure : failures)
        reason += "; " + failure;
    return reason;
}

} // namespace tarv::rec
