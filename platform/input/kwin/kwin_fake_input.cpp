/*
 * Plays macros into KWin over a Wayland connection of its own. Each event goes to
 * FakeInputTranslation, which calls back into the same object to write the key, pointer and button
 * requests, and flush() pushes those out. The keymap starts as a default made from the environment
 * and gives way to the one the seat's keyboard announces, at the start or later. Once the
 * connection is lost, m_broken holds the reason, and injecting, flushing and stopping do nothing
 * more.
 */
#include "platform/input/kwin/kwin_fake_input.h"

#include "platform/input/kwin/fake_input_translation.h"
#include "platform/input/kwin/xkb_key_codes.h"
#include "platform/input/wayland/write_pacer.h"
#include "platform/wayland/wayland_connection.h"

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace tarv::kwin {

namespace {

using namespace std::chrono_literals;

constexpr const char* kFakeInput = "org_kde_kwin_fake_input";
constexpr std::uint32_t kNeededVersion = 4; // keyboard_key

// readlink() writes no terminating zero, so the string is built from the returned length. A result
// that fills all 4096 bytes may have been cut short and counts as a failure, which leaves the bare
// program name.
std::string ownProgramFile() {
    char target[4096];
    ssize_t length = readlink("/proc/self/exe", target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return "tarvex";
    return std::string(target, static_cast<std::size_t>(length));
}

// The keymap of the user's layout where the compositor gives none (a seat without a keyboard):
// the names xkbcommon takes from the environment, else its own defaults.
std::unique_ptr<xkb::Keymap> defaultKeymap() {
    // getenv() gives null for an unset name, and a std::string must not be built from null.
    const auto value = [](const char* name) {
        const char* text = std::getenv(name);
        return std::string(text ? text : "");
    };
    Result<std::unique_ptr<xkb::Keymap>> keymap = xkb::Keymap::fromNames(
        {value("XKB_DEFAULT_LAYOUT"), value("XKB_DEFAULT_VARIANT"), value("XKB_DEFAULT_OPTIONS")});
    if (keymap)
        return std::move(*keymap);
    // The names in the environment may describe no valid keymap, so a plain US layout is tried
    // next. Null comes back only when that fails too, and openKWinFakeInput() turns it into an
    // error.
    Result<std::unique_ptr<xkb::Keymap>> us = xkb::Keymap::fromNames({"us", "", ""});
    return us ? std::move(*us) : nullptr;
}

class KWinFakeInput final : public InputInjector, private FakeInputRequests {
  public:
    KWinFakeInput(EventLoop& loop, std::unique_ptr<wl::Connection> connection,
                  org_kde_kwin_fake_input* fakeInput, std::unique_ptr<xkb::Keymap> keymap)
        : m_loop(loop), m_connection(std::move(connection)), m_fakeInput(fakeInput),
          m_keys(std::move(keymap)), m_translation(m_keys, *this) {}

    ~KWinFakeInput() override {
        // The watch's callback holds this object, so it goes before anything it would use.
        if (m_watch)
            m_loop.unwatch(m_watch);
        if (m_keyboard)
            wl_keyboard_destroy(m_keyboard);
        if (m_seat)
            wl_seat_destroy(m_seat);
        // The proxies belong to the connection and are destroyed while it is still open. The flush
        // then gives the last requests a chance to leave before the members are torn down.
        org_kde_kwin_fake_input_destroy(m_fakeInput);
        m_connection->flush(100ms);
    }

    // The seat's keyboard tells its keymap, now and whenever the user changes it.
    void followKeymap() {
        m_seat = static_cast<wl_seat*>(m_connection->bind("wl_seat", &wl_seat_interface, 1));
        if (m_seat) {
            // The first roundtrip brings the seat's capabilities, on which onCapabilities() asks
            // for the keyboard. The keymap is the answer to that request, so it takes a second
            // roundtrip. Without a seat or a keyboard the default keymap stays in use.
            wl_seat_add_listener(m_seat, &kSeatListener, this);
            m_connection->roundtrip();
            m_connection->roundtrip();
        }
        m_watch = m_loop.watchReadable(m_connection->fd(), [this] {
            if (!m_connection->dispatchPending())
                lost();
        });
    }

    // An event counts as one against the pacing, however many requests it became: a digit that
    // needs Shift writes two key requests, yet spends 1.
    void inject(const EventMsg& event) override {
        if (!m_broken.empty())
            return;
        m_translation.play(event);
        // KWin hands each event on to the focused program as it comes, as sway does.
        m_pacing.spent(1);
    }

    void flush() override {
        if (m_broken.empty() && !m_connection->flush())
            lost();
    }

    void playbackStopped() override {
        if (!m_broken.empty())
            return;
        // The releases are only queued by the translation, so they are flushed here; otherwise
        // keys could stay down in the focused program until something else is sent.
        m_translation.releaseAll();
        flush();
    }

    std::size_t room(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) override {
        return m_pacing.room(now, resumeAt);
    }

    std::string unavailableReason() const override { return m_broken; }

  private:
    void lost() {
        // The first reason is kept, as a later failure would only be a consequence of it.
        if (m_broken.empty())
            m_broken = "the connection to KWin broke (" + m_connection->failure() +
                       "): macros play again once tarvex is started again";
        // A closed socket stays readable, so a watch left in place would wake the loop over and
        // over. The zero keeps the destructor from unwatching a second time.
        if (m_watch) {
            m_loop.unwatch(m_watch);
            m_watch = 0;
        }
    }

    void key(std::uint32_t keycode, bool pressed) override {
        org_kde_kwin_fake_input_keyboard_key(
            m_fakeInput, keycode, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    void pointerTo(int x, int y) override {
        // wl_fixed_t counts in 1/256 steps: x = 100 goes out as 25600. The translation passes
        // 16-bit coordinates, far inside the range this format can hold.
        org_kde_kwin_fake_input_pointer_motion_absolute(m_fakeInput, wl_fixed_from_int(x),
                                                        wl_fixed_from_int(y));
    }
    void button(std::uint32_t code, bool pressed) override {
        org_kde_kwin_fake_input_button(
            m_fakeInput, code, pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    }

    static void onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* self = static_cast<KWinFakeInput*>(data);
        // A seat may announce its capabilities more than once; the check on m_keyboard keeps a
        // repeated announcement from making a second keyboard and losing the pointer to the first.
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !self->m_keyboard) {
            self->m_keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->m_keyboard, &kKeyboardListener, self);
        }
    }
    static void onSeatName(void*, wl_seat*, const char*) {}

    static void onKeymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
        auto* self = static_cast<KWinFakeInput*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                Result<std::unique_ptr<xkb::Keymap>> keymap =
                    xkb::Keymap::fromText(std::string_view(static_cast<const char*>(mapped), size));
                // A keymap that does not parse leaves the previous one in place, so playing goes
                // on. Keys that are down survive the change: their releases use the keycodes the
                // translation stored.
                if (keymap)
                    self->m_keys.replaceKeymap(std::move(*keymap));
                munmap(mapped, size);
            }
        }
        // The descriptor belongs to the receiver whatever the format or the outcome, so it is
        // closed on every path; otherwise each keymap change would leak one.
        close(fd);
    }
    static void onEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void onKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
    static void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint32_t) {}

    static constexpr wl_seat_listener kSeatListener = {onCapabilities, onSeatName};
    // The null stands for repeat_info, which compositors send only from version 4 of the seat on.
    // The seat is bound at version 1 and its keyboard inherits that; binding it higher calls for
    // real handlers here and in the seat's listener.
    static constexpr wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter,     onLeave,
                                                               onKey,    onModifiers, nullptr};

    EventLoop& m_loop;
    std::unique_ptr<wl::Connection> m_connection;
    org_kde_kwin_fake_input* m_fakeInput;
    wl_seat* m_seat = nullptr;
    wl_keyboard* m_keyboard = nullptr;
    XkbKeyCodes m_keys;
    FakeInputTranslation m_translation;
    wl::WritePacer m_pacing;
    EventLoop::WatchId m_watch = 0;
    std::string m_broken;
};

} // namespace

std::string fakeInputRefusedReason(const std::string& programFile) {
    return "KWin does not let " + programFile +
           " type: it grants that to a program whose desktop entry says "
           "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input with Exec=" +
           programFile +
           " (tarvex's org.tarvex.Tarvex.desktop does; install it, run kbuildsycoca5, log in again)";
}

Result<std::unique_ptr<InputInjector>> openKWinFakeInput(EventLoop& loop) {
    Result<std::unique_ptr<wl::Connection>> connection = wl::Connection::open();
    if (!connection)
        return connection.error();
    const wl::Global* global = (*connection)->find(kFakeInput);
    if (!global)
        return Error::withMessage(fakeInputRefusedReason(ownProgramFile()));
    if (global->version < kNeededVersion)
        return Error::withMessage("this KWin's fake input is too old to type keys (version " +
                                  std::to_string(global->version) + "; 4 is needed)");
    // Bound at exactly 4, even when KWin offers more, so that the interface behaves as the
    // requests used here expect: an offered 5 is bound as 4, an offered 3 was turned away above.
    auto* fakeInput = static_cast<org_kde_kwin_fake_input*>(
        (*connection)->bind(kFakeInput, &org_kde_kwin_fake_input_interface, kNeededVersion));
    if (!fakeInput)
        return Error::withMessage(fakeInputRefusedReason(ownProgramFile()));
    org_kde_kwin_fake_input_authenticate(fakeInput, "Tarvex Plus", "plays the macros you recorded");
    std::unique_ptr<xkb::Keymap> keymap = defaultKeymap();
    // No injector owns the proxy yet, so it is destroyed by hand, before the connection closes on
    // return.
    if (!keymap) {
        org_kde_kwin_fake_input_destroy(fakeInput);
        return Error::withMessage("no keymap could be made for the keyboard (xkbcommon)");
    }
    // From here the injector owns the connection and the proxy, and its destructor lets go of
    // both. It has to sit at its final address before followKeymap(), because the listeners and
    // the watch keep a plain pointer to it.
    auto injector =
        std::make_unique<KWinFakeInput>(loop, std::move(*connection), fakeInput, std::move(keymap));
    injector->followKeymap();
    if (!injector->unavailableReason().empty())
        return Error::withMessage(injector->unavailableReason());
    return std::unique_ptr<InputInjector>(std::move(injector));
}

} // namespace tarv::kwin
