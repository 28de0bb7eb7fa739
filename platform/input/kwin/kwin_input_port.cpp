/*
 * Opens a Wayland connection to KWin and plays events through it as an input port. An injected
 * event passes through FakeInputTranslation, which calls back into the port for each request;
 * after each one paced() may put the calling thread to sleep, and it flushes after every 64. The
 * event loop watches the same socket for incoming messages and errors. Whichever side notices a
 * broken connection calls lost(), after which inject() drops its events and unavailableReason()
 * gives the cause.
 */
#include "platform/input/kwin/kwin_input_port.h"

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace tarv::kwin {

namespace {

// sway dropped a receiving client at ~520k events/s and kept it at 50k; KWin hands each event
// on as it comes, so the same bound holds.
constexpr std::chrono::microseconds kEventGap{20};
// libwayland's buffer holds 4 KiB: flushed well before it fills, so a request never waits
// for room inside libwayland.
constexpr int kRequestsPerFlush = 64;
// How long a full socket may stay full before the compositor counts as gone.
constexpr int kFlushWaitMs = 5000;
constexpr std::uint32_t kNeededVersion = 4; // keyboard_key

// The length is needed because readlink() adds no terminating zero. A path that fills the buffer
// may be cut off, and a cut path in the message would mislead the user, so the plain name is used
// instead.
std::string ownProgramFile() {
    char target[4096];
    ssize_t length = readlink("/proc/self/exe", target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return "tarvex";
    return std::string(target, static_cast<std::size_t>(length));
}

// Splits the time into whole seconds and the rest: 5.25 s becomes tv_sec 5 and tv_nsec 250000000.
// The time is absolute, so a sleep broken by a signal is simply started again and still ends at
// the same moment. clock_nanosleep() returns its error instead of setting errno.
void sleepUntil(std::chrono::nanoseconds monotonic) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(monotonic).count());
    at.tv_nsec = static_cast<long>((monotonic - std::chrono::seconds(at.tv_sec)).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

class KWinInputPort final : public InputPortBase, private FakeInputRequests {
  public:
    KWinInputPort(EventLoop& loop, Clock& clock, std::unique_ptr<KeyCodes> keys, wl_display* display,
                  wl_registry* registry, org_kde_kwin_fake_input* fakeInput)
        : InputPortBase(loop, clock), m_keys(std::move(keys)), m_translation(*m_keys, *this),
          m_pacing(kEventGap), m_display(display), m_registry(registry), m_fakeInput(fakeInput) {
        // Set up last, when the members the callback uses are in place.
        m_watch = loop.watchReadable(wl_display_get_fd(m_display), [this] { readIncoming(); });
    }

    ~KWinInputPort() override {
        // Order matters: the watch ends while its descriptor is still open, and the proxies are
        // destroyed before the display they belong to is disconnected.
        if (m_watch)
            loop().unwatch(m_watch);
        org_kde_kwin_fake_input_destroy(m_fakeInput);
        wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
    }

    void beep(int) override {}
    bool grabKey(std::uint8_t) override { return false; }
    void releaseKey(std::uint8_t) override {}
    std::string unavailableReason() const override { return m_broken; }

  protected:
    // The event is passed to deliverInput() even when the translation had nothing to ask of KWin,
    // as with a repeated release. Only a connection already known to be broken stops it.
    void inject(const EventMsg& event) override {
        if (!m_broken.empty())
            return;
        m_translation.play(event);
        deliverInput(event, InputOrigin::Injected);
    }

    void flushInjected() override { flush(); }

  private:
    // Events from KWin are only errors and the registry's news; reading them keeps the
    // socket drained and shows a lost connection.
    void readIncoming() {
        // Called only when the loop finds the socket readable; with nothing to read,
        // wl_display_dispatch() would block the whole loop.
        if (wl_display_dispatch(m_display) < 0)
            lost();
    }

    void lost() {
        // Both flush() and the watch can end up here, so the first reason is the one that stays.
        if (m_broken.empty())
            m_broken = "the connection to KWin was lost (" +
                       std::string(std::strerror(wl_display_get_error(m_display))) +
                       "): macros cannot be played until tarvex starts again";
        // A dead socket keeps reporting itself readable and would wake the loop without end. The
        // destructor sees the 0 and leaves the watch alone.
        if (m_watch) {
            loop().unwatch(m_watch);
            m_watch = 0;
        }
    }

    void paced() {
        // Runs after each request, not each event, so a key with two added modifiers is paced
        // three times. A time that is not ahead of now costs no sleep.
        const std::chrono::nanoseconds now = clock().monotonicTime();
        const std::chrono::nanoseconds at = m_pacing.sendAt(now);
        if (at > now)
            sleepUntil(at);
        // Each request here is an 8-byte header with two 4-byte arguments, 16 bytes, so 64 of them
        // take 1024 bytes of libwayland's buffer.
        if (++m_unflushed >= kRequestsPerFlush)
            flush();
    }

    void key(std::uint32_t keycode, bool pressed) override {
        org_kde_kwin_fake_input_keyboard_key(
            m_fakeInput, keycode, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        paced();
    }
    void pointerTo(int x, int y) override {
        // Whole pixels become 24.8 fixed point: 100 is sent as 25600, and -10 as -2560.
        org_kde_kwin_fake_input_pointer_motion_absolute(m_fakeInput, wl_fixed_from_int(x),
                                                        wl_fixed_from_int(y));
        paced();
    }
    void button(std::uint32_t code, bool pressed) override {
        org_kde_kwin_fake_input_button(
            m_fakeInput, code, pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        paced();
    }

    // A full socket is waited on, never written past: KWin reads as it goes.
    void flush() {
        // Cleared before the check, so the count starts afresh whatever comes of this flush.
        m_unflushed = 0;
        if (!m_broken.empty())
            return;
        // Counts only the polls that time out: 50 of them at 100 ms reach 5000, and the next flush
        // that still finds the socket full gives up. A poll that ends early because there is room
        // adds nothing.
        int waited = 0;
        while (wl_display_flush(m_display) < 0) {
            // EAGAIN means the socket is full and worth waiting for; any other error ends the
            // connection at once.
            if (errno != EAGAIN || waited >= kFlushWaitMs) {
                lost();
                return;
            }
            pollfd writable{wl_display_get_fd(m_display), POLLOUT, 0};
            constexpr int kStepMs = 100;
            if (poll(&writable, 1, kStepMs) == 0)
                waited += kStepMs;
        }
    }

    std::unique_ptr<KeyCodes> m_keys;
    // Has to stay below m_keys: members are made in the order they are declared, and the
    // constructor dereferences m_keys to make this one.
    FakeInputTranslation m_translation;
    Pacing m_pacing;
    wl_display* m_display;
    wl_registry* m_registry;
    org_kde_kwin_fake_input* m_fakeInput;
    EventLoop::WatchId m_watch = 0;
    int m_unflushed = 0;
    std::string m_broken;
};

// A name of 0 means that fake input has not been announced.
struct Globals {
    std::uint32_t fakeInputName = 0;
    std::uint32_t fakeInputVersion = 0;
};

void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    // Other globals are passed over, so on a compositor without fake input the name is still 0
    // after the roundtrip.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        globals->fakeInputName = name;
        globals->fakeInputVersion = version;
    }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

} // namespace

std::string fakeInputRefusedReason(const std::string& programFile) {
    return "KWin does not let " + programFile +
           " send input: it grants that to a program whose desktop entry says "
           "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input with Exec=" +
           programFile + " (install tarvex's org.tarvex.Tarvex.desktop, run kbuildsycoca5, log in again)";
}

KWinInputOpening openKWinInputPort(EventLoop& loop, Clock& clock, std::unique_ptr<KeyCodes> keys) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return {nullptr,
                "the Wayland compositor cannot be reached (" + std::string(std::strerror(errno)) + ")"};
    wl_registry* registry = wl_display_get_registry(display);
    Globals globals;
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // The compositor answers in order, so when this returns every global it had to announce has
    // been through onGlobal().
    if (wl_display_roundtrip(display) < 0) {
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return {nullptr, "the Wayland compositor closed the connection"};
    }
    // Both cases need the same clean-up, and the name then tells them apart: 0 means not offered
    // to this program, while a name with version 3 means a KWin that is too old.
    if (globals.fakeInputName == 0 || globals.fakeInputVersion < kNeededVersion) {
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        if (globals.fakeInputName != 0)
            return {nullptr, "this KWin's fake input is too old to type keys (version " +
                                 std::to_string(globals.fakeInputVersion) + ", 4 is needed)"};
        return {nullptr, fakeInputRefusedReason(ownProgramFile())};
    }
    // Asks for version 4 even where KWin offers a later one, as the requests used here need no
    // more.
    auto* fakeInput = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
        registry, globals.fakeInputName, &org_kde_kwin_fake_input_interface, kNeededVersion));
    org_kde_kwin_fake_input_authenticate(fakeInput, "Tarvex Plus", "plays the macros you recorded");
    // Sends the bind and the introduction and waits for the reply, so a refusal that ends the
    // connection shows up here, where it can still be explained, and not in the middle of a macro.
    if (wl_display_roundtrip(display) < 0) {
        org_kde_kwin_fake_input_destroy(fakeInput);
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return {nullptr, fakeInputRefusedReason(ownProgramFile())};
    }
    // The port takes over the display, the registry and the proxy, and its destructor lets go of
    // them.
    return {std::make_unique<KWinInputPort>(loop, clock, std::move(keys), display, registry, fakeInput), {}};
}

} // namespace tarv::kwin
