// Played-back events as KWin's fake-input protocol takes them: keys by evdev key code, the
// pointer at absolute positions, buttons by evdev code. No Wayland here; the port hands the
// requests to its connection.
#pragma once

#include "platform/input/event_msg.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarv::kwin {

// A key of the user's keymap, the modifier keys that must go down for it to give the virtual
// key (Shift for a digit on a French layout), and the held ones that must come up for it.
struct EvdevKey {
    std::uint32_t keycode = 0;
    std::vector<std::uint32_t> modifiers;
    std::vector<std::uint32_t> lifted;
};

class KeyCodes {
  public:
    virtual ~KeyCodes();
    // The key that types the virtual key as recorded (scan code 0: as compiled from text), with
    // the keys held now; nothing when the keymap has none.
    virtual std::optional<EvdevKey> keyFor(std::uint8_t virtualKey, std::uint8_t scanCode) = 0;
    // Every key the translation presses or releases, so the held modifiers are known.
    virtual void sent(std::uint32_t keycode, bool pressed) {
        (void)keycode;
        (void)pressed;
    }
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
    // Lets go of every key and button the played events left down, last pressed first.
    void releaseAll();

  private:
    KeyCodes& m_keys;
    FakeInputRequests& m_requests;
    // The key each virtual key went down on, so its release goes there whatever the keymap
    // says by then; 0 when it is up.
    std::array<std::uint32_t, 256> m_downOn{};
    void set(std::uint32_t keycode, bool pressed);
    bool held(std::uint32_t keycode) const;

    // The modifiers pressed for each virtual key that needed them and were not down already,
    // and the held ones let go for it, put back once it is up.
    std::array<std::vector<std::uint32_t>, 256> m_addedModifiers;
    std::array<std::vector<std::uint32_t>, 256> m_liftedModifiers;
    std::vector<std::uint32_t> m_heldKeys;
    std::vector<std::uint32_t> m_heldButtons;
};

} // namespace tarv::kwin
