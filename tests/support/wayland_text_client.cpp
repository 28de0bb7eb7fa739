// A native Wayland client for the tests: one window, and a log of what reaches it, one line per
// event, written at once so a test can read it while the client runs:
//   activation-token <token>               XDG_ACTIVATION_TOKEN it was started with, first
//   focus                                  the keyboard focus came
//   unfocus                                the keyboard focus went to another window
//   key <evdev> down|up <time ms> <received ns> <text>   text: what the key types, maybe none
//   pointer <x> <y>                        the pointer entered or moved (surface coordinates)
//   button <code> down|up <time ms> <x> <y>
// Usage: tarvex_wayland_text_client [LOG [APP-ID]]
// Without arguments (a command that names the program alone, as raise-or-start matches it) the
// log is $TARVEX_TEST_CLIENT_LOGS/<program name>.log and the app id the program's name.
// $TARVEX_TEST_CLIENT_SHOW_AFTER_MS makes it a program slow to show its window. It links no
// library of the project, so a copy under another name runs as well.
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The one state of the program: main passes its address as the data of the listeners, so it has to
// outlive the event loop. width and height are the size to draw next, bufferWidth and bufferHeight
// that of the buffer last made. The latter start at 0 by 0, so the first draw never takes its
// early return.
struct Client {
    int log = -1;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 320;
    int height = 200;
    int bufferWidth = 0;
    int bufferHeight = 0;
    bool closed = false;
    xkb_context* xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    // Null until a keymap has been compiled; the key and modifiers callbacks check for that.
    xkb_state* state = nullptr;
    double pointerX = 0;
    double pointerY = 0;

    // Line and newline go out in a single unbuffered write, so a reader of the log need not wait
    // for a flush. A failed write is reported on stderr and the client carries on.
    void say(const std::string& line) const {
        std::string text = line + "\n";
        if (write(log, text.data(), text.size()) < 0)
            std::perror("tarvex_wayland_text_client: log");
    }
};

// Seconds and nanoseconds joined in one number: 2 s and 5 ns give 2000000005. The monotonic clock
// is shared by the processes of the machine and isn't moved by setting the time of day, so a test
// can subtract its own reading from a logged one.
long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A white picture of the window's size, so the compositor maps the window.
void draw(Client& client) {
    // A configure that leaves the size alone needs no new picture: the attached buffer stays, and
    // the caller's commit still applies the acknowledged configure.
    if (client.buffer && client.bufferWidth == client.width && client.bufferHeight == client.height)
        return;
    if (client.buffer)
        wl_buffer_destroy(client.buffer);
    // Four bytes a pixel and no padding between rows: the first size, 320 by 200, gives a stride
    // of 1280 and 256000 bytes.
    const int stride = client.width * 4;
    const int size = stride * client.height;
    // The pixels live in an anonymous memory file because wl_shm shares memory with the compositor
    // through a file descriptor.
    int fd = memfd_create("tarvex-test-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) < 0)
        return;
    void* pixels = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels != MAP_FAILED) {
        // In XRGB8888 a pixel of four 0xFF bytes is white; the X byte is ignored. The pixels
        // aren't written again, so this process can drop its mapping at once.
        std::memset(pixels, 0xFF, static_cast<std::size_t>(size));
        munmap(pixels, static_cast<std::size_t>(size));
    }
    wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, size);
    client.buffer =
        wl_shm_pool_create_buffer(pool, 0, client.width, client.height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, and libwayland took its
    // own duplicate of the descriptor when the pool was created. Both can therefore go here, and a
    // resize leaves neither behind.
    wl_shm_pool_destroy(pool);
    close(fd);
    client.bufferWidth = client.width;
    client.bufferHeight = client.height;
    // Attach and damage only set pending state; the picture shows once the caller commits the
    // surface.
    wl_surface_attach(client.surface, client.buffer, 0, 0);
    wl_surface_damage(client.surface, 0, 0, client.width, client.height);
}

// A compositor may treat a client that leaves its pings unanswered as hung, so each one is
// returned with its serial.
const xdg_wm_base_listener kWmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

// Closes a configure sequence: the toplevel's configure has already stored the size when this one
// arrives. The acknowledgement has to come before the commit that answers it, and the first buffer
// may only be attached after the first configure, which is why draw is called from here and not
// from main.
const xdg_surface_listener kSurfaceListener = {
    .configure =
        [](void* data, xdg_surface* surface, std::uint32_t serial) {
            auto& client = *static_cast<Client*>(data);
            xdg_surface_ack_configure(surface, serial);
            draw(client);
            wl_surface_commit(client.surface);
        },
};

// Only records what the compositor asks for; drawing waits for the xdg_surface configure that
// follows. libwayland aborts on an event whose handler is null, so events of no interest get empty
// functions, here and in the other listeners.
const xdg_toplevel_listener kToplevelListener = {
    .configure =
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
            auto& client = *static_cast<Client*>(data);
            // A size of 0 by 0 leaves the choice to the client, which then keeps what it has: 320
            // by 200 at the start.
            if (width > 0 && height > 0) {
                client.width = width;
                client.height = height;
            }
        },
    .close = [](void* data, xdg_toplevel*) { static_cast<Client*>(data)->closed = true; },
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

// Turns the keyboard's events into log lines. The text of a key depends on the xkb state, which
// the keymap event creates and the modifiers event keeps up to date.
const wl_keyboard_listener kKeyboardListener = {
    .keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
            auto& client = *static_cast<Client*>(data);
            if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
                // The protocol sends this format as a zero-terminated string, as
                // xkb_keymap_new_from_string expects. Version 7 of wl_seat and later demand a
                // private mapping.
                void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (text != MAP_FAILED) {
                    xkb_keymap* keymap =
                        xkb_keymap_new_from_string(client.xkb, static_cast<const char*>(text),
                                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
                    munmap(text, size);
                    // The old state and keymap are given up only once the new keymap has compiled,
                    // so one that doesn't compile leaves the previous pair in use. On the first
                    // keymap both are null, which the unref functions accept. The new state starts
                    // with no modifiers held until the next modifiers event.
                    if (keymap) {
                        xkb_state_unref(client.state);
                        xkb_keymap_unref(client.keymap);
                        client.keymap = keymap;
                        client.state = xkb_state_new(keymap);
                    }
                }
            }
            // The descriptor belongs to the client once the event arrives, so it is closed for an
            // unknown format and a failed mapping too.
            close(fd);
        },
    .enter = [](void* data, wl_keyboard*, std::uint32_t, wl_surface*,
                wl_array*) { static_cast<Client*>(data)->say("focus"); },
    .leave = [](void* data, wl_keyboard*, std::uint32_t,
                wl_surface*) { static_cast<Client*>(data)->say("unfocus"); },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t time, std::uint32_t key,
           std::uint32_t pressed) {
            auto& client = *static_cast<Client*>(data);
            // Taken before the text lookup and the write, so their cost doesn't count in the time
            // of arrival.
            const long long received = monotonicNanoseconds();
            char text[64] = {};
            // Wayland sends evdev codes, and xkb keycodes are those plus 8: evdev 30 is looked up
            // as 38. Releases, keys that type nothing and keys before the first keymap leave the
            // text empty, so their line ends in a space.
            if (pressed && client.state)
                xkb_state_key_get_utf8(client.state, key + 8, text, sizeof text);
            client.say("key " + std::to_string(key) + (pressed ? " down " : " up ") + std::to_string(time) +
                       " " + std::to_string(received) + " " + text);
        },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
            auto& client = *static_cast<Client*>(data);
            // The compositor tracks the modifiers and sends the result, so the state is set from
            // its masks and not from the key events. Without this, Shift and a switch of layout
            // would not show in the logged text. The group comes as one number and goes in as the
            // locked layout, with the other two layout arguments at 0.
            if (client.state)
                xkb_state_update_mask(client.state, depressed, latched, locked, 0, 0, group);
        },
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

// The last known pointer position in whole surface units. The cast cuts towards zero, so 12.75 is
// logged as 12.
std::string position(const Client& client) {
    return std::to_string(static_cast<int>(client.pointerX)) + " " +
           std::to_string(static_cast<int>(client.pointerY));
}

// Enter and motion store the position before logging it. A button event carries no coordinates, so
// its line uses the position stored last.
const wl_pointer_listener kPointerListener = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
            auto& client = *static_cast<Client*>(data);
            client.pointerX = wl_fixed_to_double(x);
            client.pointerY = wl_fixed_to_double(y);
            client.say("pointer " + position(client));
        },
    .leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto& client = *static_cast<Client*>(data);
            client.pointerX = wl_fixed_to_double(x);
            client.pointerY = wl_fixed_to_double(y);
            client.say("pointer " + position(client));
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t time, std::uint32_t button,
           std::uint32_t state) {
            auto& client = *static_cast<Client*>(data);
            client.say("button " + std::to_string(button) + (state ? " down " : " up ") +
                       std::to_string(time) + " " + position(client));
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

// Binds the globals the client needs as the compositor announces them, and keeps the first seat if
// there are several. The version in each bind limits which events can arrive: with wl_seat at 5
// the pointer sends frame and axis_source, but not axis_value120, which came with version 8.
const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& client = *static_cast<Client*>(data);
            const std::string_view wanted = interface;
            if (wanted == "wl_compositor")
                client.compositor = static_cast<wl_compositor*>(
                    wl_registry_bind(registry, name, &wl_compositor_interface, 4));
            else if (wanted == "wl_shm")
                client.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            else if (wanted == "xdg_wm_base")
                client.wmBase =
                    static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            else if (wanted == "wl_seat" && !client.seat)
                client.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

// Capabilities can be announced again while the client runs. The null checks keep it at one
// keyboard and one pointer, since a second object would log every event twice.
const wl_seat_listener kSeatListener = {
    .capabilities =
        [](void* data, wl_seat* seat, std::uint32_t capabilities) {
            auto& client = *static_cast<Client*>(data);
            if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !client.keyboard) {
                client.keyboard = wl_seat_get_keyboard(seat);
                wl_keyboard_add_listener(client.keyboard, &kKeyboardListener, &client);
            }
            if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !client.pointer) {
                client.pointer = wl_seat_get_pointer(seat);
                wl_pointer_add_listener(client.pointer, &kPointerListener, &client);
            }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

} // namespace

int main(int argc, char** argv) {
    // The name without its directory: started as /tmp/t/viewer, the client is called viewer and
    // logs to viewer.log.
    const char* slash = std::strrchr(argv[0], '/');
    const std::string programName = slash ? slash + 1 : argv[0];
    std::string logPath = argc > 1 ? argv[1] : "";
    // An empty LOG argument counts as none, so an app id can be given while the log still goes to
    // the directory from the environment.
    if (logPath.empty()) {
        const char* logs = std::getenv("TARVEX_TEST_CLIENT_LOGS");
        if (!logs) {
            std::fputs("usage: tarvex_wayland_text_client [LOG [APP-ID]], or TARVEX_TEST_CLIENT_LOGS set\n",
                       stderr);
            return 2;
        }
        logPath = std::string(logs) + "/" + programName + ".log";
    }
    const std::string appId = argc > 2 ? argv[2] : programName;
    Client client;
    // Appending keeps the lines of earlier runs when a program is started again with the same log.
    client.log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (client.log < 0) {
        std::perror(logPath.c_str());
        return 1;
    }
    // Logged before the display is contacted, so the token is on record even if the connection
    // fails.
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token && *token)
        client.say(std::string("activation-token ") + token);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::perror("tarvex_wayland_text_client: the Wayland display");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &client);
    // The globals are announced in answer to the registry request. The round trip waits until the
    // compositor has handled it, so the pointers checked next have been filled in if it offers
    // those interfaces.
    wl_display_roundtrip(display);
    if (!client.compositor || !client.shm || !client.wmBase || !client.seat) {
        std::fputs("tarvex_wayland_text_client: the compositor lacks a window or a seat\n", stderr);
        return 1;
    }
    // Comes before the surface exists, so no window can appear during the pause. The value is in
    // milliseconds: 250 sleeps 250000 microseconds. Text that isn't a number counts as 0.
    if (const char* late = std::getenv("TARVEX_TEST_CLIENT_SHOW_AFTER_MS"))
        usleep(static_cast<useconds_t>(std::strtoul(late, nullptr, 10)) * 1000);
    xdg_wm_base_add_listener(client.wmBase, &kWmBaseListener, &client);
    wl_seat_add_listener(client.seat, &kSeatListener, &client);
    client.surface = wl_compositor_create_surface(client.compositor);
    client.xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, client.surface);
    xdg_surface_add_listener(client.xdgSurface, &kSurfaceListener, &client);
    client.toplevel = xdg_surface_get_toplevel(client.xdgSurface);
    xdg_toplevel_add_listener(client.toplevel, &kToplevelListener, &client);
    xdg_toplevel_set_title(client.toplevel, "tarvex test window");
    xdg_toplevel_set_app_id(client.toplevel, appId.c_str());
    // This first commit carries no buffer, as xdg-shell requires. It asks for the initial
    // configure, whose handler draws and maps the window, so title and app id are set before it.
    wl_surface_commit(client.surface);
    // Each dispatch sends the queued requests, then sleeps until events arrive and runs their
    // callbacks. The loop ends when the window is asked to close or the connection is lost, and
    // both exit with 0.
    while (!client.closed && wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
