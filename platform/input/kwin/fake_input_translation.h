// Played-back events as KWin's fake-input protocol takes them: keys by evdev key code, the
// pointer at absolute positions, buttons by evdev code. No Wayland here; the port hands the
// requests to its connection.
#pragma once

#include "platform/input/event_msg.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarv::kwin {

// A key of the user's keymap, and the modifier keys that must be down for it to give the
// virtual key (Shift for a digit on a French layout).
struct EvdevKey {
    std::uint32_t keycode = 0;
    std::vector<std::uint32_t> modifiers;
};

class KeyCodes {
  public:
    virtual ~KeyCodes();
    // The key that types the virtual key as recorded (scan code 0: as compiled from text);
    // nothing when the keymap has none.
    virtual std::optional<EvdevKey> keyFor(std::uint8_t virtualKey, std::uint8_t scanCode) = 0;
};

class FakeInputRequests {
  public:
    virtual ~FakeInputRequests();
    virtual void key(std::uint32_t keycode, bool pressed) = 0;
    virtual void pointerTo(int x, int y) = 0;
    virtual void button(std::uint32_t code, bool pressed) = 0;
};

// evdev's button codes (linux/input-event-codes.h).
inline constexpr std::uint32_t kButtonLeft = 0x110;
inline constexpr std::uint32_t kButtonRight = 0x111;
inline constexpr std::uint32_t kButtonMiddle = 0x112;

class FakeInputTranslation {
  public:
    FakeInputTranslation(KeyCodes& keys, FakeInputRequests& requests) : m_keys(keys), m_requests(requests) {}

    // Null events and command records ask for nothing.
    void play(const EventMsg& event);

  private:
    KeyCodes& m_keys;
    FakeInputRequests& m_requests;
    // The key each virtual key went down on, so its release goes there whatever the keymap
    // says by then; 0 when it is up.
    std::array<std::uint32_t, 256> m_downOn{};
    // The modifiers pressed for each virtual key that needed them and were not down already.
    std::array<std::vector<std::uint32_t>, 256> m_addedModifiers;
    std::vector<std::uint32_t> m_heldKeys;
};

// Spaces writes to the compositor: KWin passes each event on to the focused program at once,
// and a program sent events faster than it reads them is disconnected. At most one event per
// gap; a later event than that goes at once.
class Pacing {
  public:
    explicit Pacing(std::chrono::nanoseconds gap) : m_gap(gap) {}
    // When the next event may go, given the monotonic time now; marks it as sent then.
    std::chrono::nanoseconds sendAt(std::chrono::nanoseconds now);

  private:
    std::chrono::nanoseconds m_gap;
    std::optional<std::chrono::nanoseconds> m_last;
};

} // namespace tarv::kwin
