/*
 * Plays macro records into a compositor through its virtual keyboard and virtual pointer
 * protocols. start() binds the globals, learns the outputs and the seat's keymap, uploads a keymap
 * and only then watches the connection. From there inject() hands each record to RecordPlayer,
 * which calls back into the injector's private wire methods, and the resulting requests are
 * flushed at once. room() holds the playback back while the pacer or unanswered syncs require it.
 * The first failure is kept in m_broken, after which records are dropped. A keymap change on the
 * seat is carried over to the virtual keyboard.
 */
#include "platform/input/wayland/wlroots_injector.h"

#include "platform/input/wayland/record_player.h"
#include "platform/input/wayland/write_pacer.h"
#include "platform/input/xkb/keymap_lookup.h"
#include "platform/wayland/wayland_connection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace tarv::wl {

namespace {

constexpr const char* kKeyboardManager = "zwp_virtual_keyboard_manager_v1";
constexpr const char* kPointerManager = "zwlr_virtual_pointer_manager_v1";
// Unanswered sync requests allowed at full speed, one per burst of events: the compositor has
// handled all but the last few bursts before more go out.
constexpr int kSyncsAhead = 4;

// Width and height stay 0 until the compositor reports a current mode; until then the output
// widens the desktop's box by its position only.
struct Output {
    wl_output* output = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Kept at 1 or more because sizes are divided by it; an output bound at version 1 reports no
    // scale and stays at 1.
    int scale = 1;
};

// The keymap as xkbcommon writes it, so texts of one keymap compare equal.
std::string canonical(const std::string& text) {
    // Text that does not parse gives an empty string, which seatKeymap() takes as nothing to do.
    auto keymap = xkb::Keymap::fromText(text);
    return keymap ? (*keymap)->text() : std::string();
}

// RecordPlayer receives the injector as its wire; the private base leaves outside callers only the
// InputInjector side.
class WlrootsInjector final : public InputInjector, private VirtualInputWire {
  public:
    WlrootsInjector(EventLoop& loop, std::unique_ptr<Connection> connection)
        : m_loop(loop), m_connection(std::move(connection)) {}
    ~WlrootsInjector() override;

    Status start();

    void inject(const EventMsg& event) override;
    void flush() override { send(); }
    void playbackStopped() override;
    std::size_t room(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) override;
    std::string unavailableReason() const override { return m_broken; }

  private:
    // VirtualInputWire
    void key(std::uint32_t time, std::uint32_t keycode, bool pressed) override;
    void modifiers(const xkb::KeyboardState::Serialized& state) override;
    void motionAbsolute(std::uint32_t time, int x, int y) override;
    void button(std::uint32_t time, std::uint32_t code, bool pressed) override;
    void frame() override;

    bool send();
    void readEvents();
    void upload(const xkb::Keymap& keymap);
    void seatKeymap(const std::string& text);
    void fail(std::string why);

    static const wl_seat_listener kSeatListener;
    static const wl_keyboard_listener kKeyboardListener;
    static const wl_output_listener kOutputListener;
    static const wl_callback_listener kSyncListener;

    EventLoop& m_loop;
    std::unique_ptr<Connection> m_connection;
    // 0 stands for no watch, as when start() returned early.
    EventLoop::WatchId m_watch = 0;
    wl_seat* m_seat = nullptr;
    bool m_seatHasKeyboard = false;
    wl_keyboard* m_seatKeyboard = nullptr;
    zwp_virtual_keyboard_manager_v1* m_keyboardManager = nullptr;
    zwp_virtual_keyboard_v1* m_keyboard = nullptr;
    zwlr_virtual_pointer_manager_v1* m_pointerManager = nullptr;
    zwlr_virtual_pointer_v1* m_pointer = nullptr;
    std::vector<Output> m_outputs;
    // Declared before m_player, so it is destroyed after the player that points to it.
    std::unique_ptr<xkb::Keymap> m_keymap;
    std::string m_uploaded; // canonical text
    std::unique_ptr<RecordPlayer> m_player;
    WritePacer m_pacer;
    // Counts the records played since the last sync request; m_syncsPending counts the requests
    // not yet answered.
    std::size_t m_sinceSync = 0;
    int m_syncsPending = 0;
    // The time of the latest record, used to stamp releases that no record asked for.
    std::uint32_t m_lastTime = 0;
    bool m_saidNoPointer = false;
    // Empty while the injector works, afterwards the first reason it stopped; later reasons do not
    // replace it.
    std::string m_broken;
};

const wl_seat_listener WlrootsInjector::kSeatListener = {
    .capabilities =
        [](void* data, wl_seat*, std::uint32_t capabilities) {
            static_cast<WlrootsInjector*>(data)->m_seatHasKeyboard =
                capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener WlrootsInjector::kKeyboardListener = {
    .keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
            std::string text;
            if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
                void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (mapped != MAP_FAILED) {
                    text.assign(static_cast<const char*>(mapped), size);
                    munmap(mapped, size);
                }
            }
            // The receiver owns the descriptor, whatever became of the mapping. A size of 0 makes
            // mmap fail, so text stays empty and the present keymap remains in use.
            close(fd);
            if (!text.empty())
                static_cast<WlrootsInjector*>(data)->seatKeymap(text);
        },
    .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    .key = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const wl_output_listener WlrootsInjector::kOutputListener = {
    .geometry =
        [](void* data, wl_output* output, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
           std::int32_t, const char*, const char*, std::int32_t) {
            for (Output& known : static_cast<WlrootsInjector*>(data)->m_outputs) {
                if (known.output == output) {
                    known.x = x;
                    known.y = y;
                }
            }
        },
    .mode =
        [](void* data, wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
            // An output may list several modes; only the current one tells its size.
            if (!(flags & WL_OUTPUT_MODE_CURRENT))
                return;
            for (Output& known : static_cast<WlrootsInjector*>(data)->m_outputs) {
                if (known.output == output) {
                    known.width = width;
                    known.height = height;
                }
            }
        },
    .done = [](void*, wl_output*) {},
    .scale =
        [](void* data, wl_output* output, std::int32_t factor) {
            for (Output& known : static_cast<WlrootsInjector*>(data)->m_outputs) {
                if (known.output == output)
                    known.scale = std::max(1, factor);
            }
        },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const wl_callback_listener WlrootsInjector::kSyncListener = {
    .done =
        [](void* data, wl_callback* callback, std::uint32_t) {
            // A sync callback fires once, so its proxy has no further use. The lower count may let
            // room() grant records again.
            wl_callback_destroy(callback);
            --static_cast<WlrootsInjector*>(data)->m_syncsPending;
        },
};

Status WlrootsInjector::start() {
    Connection& wayland = *m_connection;
    m_keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wayland.bind(kKeyboardManager, &zwp_virtual_keyboard_manager_v1_interface, 1));
    m_seat = static_cast<wl_seat*>(wayland.bind("wl_seat", &wl_seat_interface, 5));
    // Only the keyboard is essential. Without a pointer manager, start() goes on and inject()
    // skips the mouse records.
    if (!m_keyboardManager || !m_seat)
        return Error::withMessage("the compositor offers no virtual keyboard (" +
                                  std::string(kKeyboardManager) + ")");
    m_pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wayland.bind(kPointerManager, &zwlr_virtual_pointer_manager_v1_interface, 1));
    for (const Global& global : wayland.globals()) {
        if (global.interface != "wl_output")
            continue;
        Output output;
        // Version 2 is the first with the scale event and the highest asked for: an offered 4 is
        // bound as 2, an offered 1 as 1.
        output.output = static_cast<wl_output*>(wl_registry_bind(wl_display_get_registry(wayland.display()),
                                                                 global.name, &wl_output_interface,
                                                                 std::min<std::uint32_t>(global.version, 2)));
        m_outputs.push_back(output);
    }
    for (Output& output : m_outputs)
        wl_output_add_listener(output.output, &kOutputListener, this);
    wl_seat_add_listener(m_seat, &kSeatListener, this);
    // Delivers the outputs' geometry and the seat's capabilities, which the next test depends on.
    if (!wayland.roundtrip())
        return Error::withMessage(wayland.failure());
    // The seat's keymap is the user's; a seat without a keyboard leaves xkbcommon's default
    // (XKB_DEFAULT_LAYOUT and the like).
    if (m_seatHasKeyboard) {
        m_seatKeyboard = wl_seat_get_keyboard(m_seat);
        wl_keyboard_add_listener(m_seatKeyboard, &kKeyboardListener, this);
        if (!wayland.roundtrip())
            return Error::withMessage(wayland.failure());
    }
    // A keymap that arrived in the round trip above has already been stored by seatKeymap().
    if (!m_keymap) {
        auto fallback = xkb::Keymap::fromNames({});
        if (!fallback)
            return fallback.error();
        m_keymap = std::move(*fallback);
    }
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_keyboardManager, m_seat);
    if (m_pointerManager)
        m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(m_pointerManager, m_seat);
    upload(*m_keymap);
    // Has to exist before the round trip below, which can deliver a keymap event: once m_keyboard
    // is set, seatKeymap() uses the player.
    m_player = std::make_unique<RecordPlayer>(*m_keymap, static_cast<VirtualInputWire&>(*this));
    if (!wayland.roundtrip())
        return Error::withMessage(wayland.failure());
    // Watched last, so the loop's callbacks reach only an injector that is fully set up.
    m_watch = m_loop.watchReadable(wayland.fd(), [this] { readEvents(); });
    return {};
}

WlrootsInjector::~WlrootsInjector() {
    // The callback holds this pointer, so it must be gone before anything is torn down.
    if (m_watch)
        m_loop.unwatch(m_watch);
    // Releases need the virtual devices, so they come before the devices are destroyed, and the
    // flush at the end carries them out. The null checks here serve an injector whose start()
    // failed part way.
    if (m_player && m_broken.empty())
        m_player->releaseAll(m_lastTime);
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_pointer)
        zwlr_virtual_pointer_v1_destroy(m_pointer);
    if (m_broken.empty())
        (void)m_connection->flush(std::chrono::milliseconds(500));
}

void WlrootsInjector::upload(const xkb::Keymap& keymap) {
    const std::string text = keymap.text();
    int fd = memfd_create("tarvex-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return fail("no memory file for the keymap");
    // The terminating NUL is written and counted too: a text of 100 characters gives a size of
    // 101.
    const auto size = static_cast<ssize_t>(text.size() + 1);
    if (write(fd, text.c_str(), text.size() + 1) != size) {
        close(fd);
        return fail("the keymap could not be written");
    }
    zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(size));
    // libwayland duplicated the descriptor when the request was queued, so this one can be closed
    // before the flush.
    close(fd);
    m_uploaded = text;
}

// The seat tells every keyboard's keymap as that keyboard becomes the active one, ours
// included; another one is the user's, switched or changed, and ours follows it.
void WlrootsInjector::seatKeymap(const std::string& text) {
    std::string received = canonical(text);
    // Our own upload comes back as the seat's keymap once our keyboard is the active one. Without
    // this comparison, each upload would set off another.
    if (received.empty() || received == m_uploaded)
        return;
    auto keymap = xkb::Keymap::fromText(received);
    if (!keymap || !(*keymap)->isKeyboardLayout())
        return;
    m_keymap = std::move(*keymap);
    if (!m_keyboard)
        return; // still starting: the keyboard is made with it
    // The releases are queued ahead of the new keymap, so the compositor still reads those
    // keycodes by the old one.
    m_player->useKeymap(*m_keymap, m_lastTime);
    upload(*m_keymap);
}

void WlrootsInjector::fail(std::string why) {
    if (m_broken.empty())
        m_broken = std::move(why);
}

bool WlrootsInjector::send() {
    if (!m_broken.empty())
        return false;
    if (!m_connection->flush()) {
        std::string failure = m_connection->failure();
        // A flush that ran out of time leaves no connection error behind, so the reason is
        // supplied here.
        fail(failure.empty() ? "the compositor took no input for 5 seconds" : failure);
        return false;
    }
    return true;
}

void WlrootsInjector::readEvents() {
    if (!m_broken.empty())
        return;
    if (!m_connection->dispatchPending())
        fail(m_connection->failure());
}

void WlrootsInjector::inject(const EventMsg& event) {
    if (!m_broken.empty())
        return;
    // Set before anything is played, as a later releaseAll() from a keymap change, a stop or the
    // destructor takes its time from here.
    m_lastTime = event.time;
    if (isMouseMessage(event.message) && !m_pointer) {
        if (!m_saidNoPointer)
            std::fprintf(stderr,
                         "libtarvhook: the compositor offers no virtual pointer (%s): mouse records "
                         "are not played\n",
                         kPointerManager);
        m_saidNoPointer = true;
        return;
    }
    m_player->play(event);
    m_pacer.spent(1);
    // libwayland keeps 4 KiB of requests and ends the connection when they do not fit; one
    // record's few requests always do.
    send();
    // Sync requests are answered in order, so an answer shows that the compositor has processed
    // what was queued before it. This one is queued after send() and leaves with a later flush.
    if (++m_sinceSync >= WritePacer::kBurst) {
        m_sinceSync = 0;
        wl_callback* callback = wl_display_sync(m_connection->display());
        wl_callback_add_listener(callback, &kSyncListener, this);
        ++m_syncsPending;
    }
}

std::size_t WlrootsInjector::room(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) {
    if (!m_broken.empty())
        return WritePacer::kBurst; // nothing goes out; let the playback run to its end
    if (m_syncsPending >= kSyncsAhead) {
        // Answers may have arrived that the loop has not read yet, and reading them here can lower
        // the count at once. If 4 are still open, the caller gets no room and a time 1 ms ahead
        // instead of being blocked.
        readEvents();
        if (m_syncsPending >= kSyncsAhead) {
            resumeAt = now + std::chrono::milliseconds(1);
            return 0;
        }
    }
    return m_pacer.room(now, resumeAt);
}

void WlrootsInjector::playbackStopped() {
    if (!m_broken.empty())
        return;
    // A playback can stop between a press and its release, which would leave the key or button
    // held in the desktop.
    m_player->releaseAll(m_lastTime);
    send();
}

void WlrootsInjector::key(std::uint32_t time, std::uint32_t keycode, bool pressed) {
    zwp_virtual_keyboard_v1_key(m_keyboard, time, keycode,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void WlrootsInjector::modifiers(const xkb::KeyboardState::Serialized& state) {
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, state.depressed, state.latched, state.locked, state.group);
}

// Absolute positions are fractions of the box around every output.
void WlrootsInjector::motionAbsolute(std::uint32_t time, int x, int y) {
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const Output& output : m_outputs) {
        left = std::min(left, output.x);
        top = std::min(top, output.y);
        // Positions are in the compositor's logical units but mode sizes in pixels, hence the
        // division by the scale.
        right = std::max(right, output.x + output.width / output.scale);
        bottom = std::max(bottom, output.y + output.height / output.scale);
    }
    // Without an output of known size there is no box to place the point in, and the clamps below
    // would get an upper bound under their lower one.
    if (right <= left || bottom <= top)
        return;
    const auto width = static_cast<std::uint32_t>(right - left);
    const auto height = static_cast<std::uint32_t>(bottom - top);
    // A 3840 x 2160 output at 0, 0 with scale 2 beside a 1920 x 1080 one at 1920, 0 with scale 1
    // gives a box of 3840 x 1080. There x = 5000 is held at 3839, the last column.
    const auto atX = static_cast<std::uint32_t>(std::clamp(x - left, 0, static_cast<int>(width) - 1));
    const auto atY = static_cast<std::uint32_t>(std::clamp(y - top, 0, static_cast<int>(height) - 1));
    zwlr_virtual_pointer_v1_motion_absolute(m_pointer, time, atX, atY, width, height);
}

void WlrootsInjector::button(std::uint32_t time, std::uint32_t code, bool pressed) {
    zwlr_virtual_pointer_v1_button(
        m_pointer, time, code, pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
}

void WlrootsInjector::frame() {
    zwlr_virtual_pointer_v1_frame(m_pointer);
}

} // namespace

// Asks for the keyboard manager alone, since start() can do without the pointer's.
bool offersVirtualKeyboard(const SessionFacts& facts) {
    return facts.offersGlobal(kKeyboardManager);
}

Result<std::unique_ptr<InputInjector>> openWlrootsInjector(EventLoop& loop, const char* displayName) {
    auto connection = Connection::open(displayName);
    if (!connection)
        return connection.error();
    auto injector = std::make_unique<WlrootsInjector>(loop, std::move(*connection));
    // On failure the injector goes out of scope here, and its destructor takes down what start()
    // had already created.
    if (Status started = injector->start(); !started)
        return started.error();
    return std::unique_ptr<InputInjector>(std::move(injector));
}

} // namespace tarv::wl
