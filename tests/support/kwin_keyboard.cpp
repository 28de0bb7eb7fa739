// A keyboard that stays plugged in while a test runs on KWin: a compositor without one makes the
// seat's keyboard only with the first device, and the first key of that device is lost. It
// binds KWin's fake input (granted by the session's desktop entry), says "plugged" on stdout
// once KWin has taken it, and stays until it is ended.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Found {
    std::uint32_t name = 0;
};

void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        static_cast<Found*>(data)->name = name;
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kListener = {onGlobal, onGlobalRemove};

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin_keyboard: no Wayland display\n");
        return 1;
    }
    Found found;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &found);
    wl_display_roundtrip(display);
    if (found.name == 0) {
        std::fprintf(stderr, "kwin_keyboard: KWin offers no fake input to this program\n");
        return 1;
    }
    auto* input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, found.name, &org_kde_kwin_fake_input_interface, 4));
    org_kde_kwin_fake_input_authenticate(input, "tarvex tests", "a keyboard that stays plugged in");
    if (wl_display_roundtrip(display) < 0)
        return 1;
    std::printf("plugged\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
