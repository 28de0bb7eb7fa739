/*
 * Finds a keymap by trying sources in turn until one compiles. It first connects to the
 * compositor, takes the seat's keyboard and copies the keymap text its listener receives. An empty
 * or unusable text leads on to the environment, and last to plain "us". The listeners share one
 * SeatKeyboard on the stack of seatKeymapText(), which their proxies must not outlive.
 */
#include "platform/input/portal/seat_keymap.h"

#include "platform/wayland/wayland_connection.h"

#include <wayland-client.h>

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace tarv::portal {

namespace {

struct SeatKeyboard {
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    std::string keymap;
};

void onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* self = static_cast<SeatKeyboard*>(data);
    // Capabilities can be announced more than once; the test for an existing keyboard keeps a
    // later announcement from replacing, and losing, the first proxy.
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !self->keyboard)
        self->keyboard = wl_seat_get_keyboard(seat);
}
// libwayland aborts on an event whose handler is null, so ignored events need a function too.
void onName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener kSeatListener = {onCapabilities, onName};

void onKeymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
    auto* self = static_cast<SeatKeyboard*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            self->keymap.assign(static_cast<const char*>(mapped), size);
            munmap(mapped, size);
        }
    }
    // The descriptor belongs to the receiver, so it is closed for other formats and after a failed
    // mapping as well.
    close(fd);
}
void onEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
constexpr wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter,     onLeave,
                                                    onKey,    onModifiers, onRepeatInfo};

std::string seatKeymapText() {
    auto connection = wl::Connection::open();
    if (!connection)
        return {};
    SeatKeyboard seat;
    seat.seat = static_cast<wl_seat*>((*connection)->bind("wl_seat", &wl_seat_interface, 5));
    if (!seat.seat)
        return {};
    wl_seat_add_listener(seat.seat, &kSeatListener, &seat);
    // The first round trip brings the capabilities, the second the keyboard's keymap.
    if ((*connection)->roundtrip() && seat.keyboard) {
        wl_keyboard_add_listener(seat.keyboard, &kKeyboardListener, &seat);
        (void)(*connection)->roundtrip();
    }
    // The proxies go before the connection they belong to, which is released when this function
    // returns.
    if (seat.keyboard)
        wl_keyboard_destroy(seat.keyboard);
    wl_seat_destroy(seat.seat);
    return seat.keymap;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

Result<std::unique_ptr<xkb::Keymap>> userKeymap() {
    if (const std::string text = seatKeymapText(); !text.empty()) {
        if (auto keymap = xkb::Keymap::fromText(text))
            return keymap;
    }
    if (const std::string layout = environmentValue("XKB_DEFAULT_LAYOUT"); !layout.empty()) {
        // Variant and options count only together with a layout: with XKB_DEFAULT_VARIANT alone
        // set, the result is plain "us".
        if (auto keymap = xkb::Keymap::fromNames(
                {layout, environmentValue("XKB_DEFAULT_VARIANT"), environmentValue("XKB_DEFAULT_OPTIONS")}))
            return keymap;
    }
    return xkb::Keymap::fromNames({"us", "", ""});
}

} // namespace tarv::portal
