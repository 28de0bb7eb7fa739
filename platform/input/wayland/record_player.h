// Macro records as a virtual keyboard and pointer play them: each key record becomes a key of
// the user's keymap and the modifiers the compositor must be told (a virtual keyboard's keys
// change no modifiers by themselves), each mouse record a move with its button.
#pragma once

#include "platform/input/event_msg.h"
#include "platform/input/wayland/virtual_input_wire.h"
#include "platform/input/xkb/keymap_lookup.h"

#include <array>
#include <memory>

namespace tarv::wl {

class RecordPlayer {
  public:
    // The keymap must outlive the player, or be replaced through useKeymap().
    RecordPlayer(const xkb::Keymap& keymap, VirtualInputWire& wire);

    void play(const EventMsg& record);
    // Releases every key and button still down, and clears the modifiers.
    void releaseAll(std::uint32_t time);
    // The user's keymap changed; keys still down are released first.
    void useKeymap(const xkb::Keymap& keymap, std::uint32_t time);
    // Key records no key of the keymap could type, since the start.
    int untypable() const { return m_untypable; }

  private:
    void playKey(const EventMsg& record);
    void playMouse(const EventMsg& record);
    void sayModifiers();

    const xkb::Keymap* m_keymap;
    VirtualInputWire& m_wire;
    std::unique_ptr<xkb::KeyboardState> m_state;
    xkb::KeyboardState::Serialized m_told;
    // The keycode + 1 each virtual key went down on; 0 when it is up.
    std::array<std::uint32_t, 256> m_downOn{};
    std::array<bool, 3> m_buttonDown{};
    int m_untypable = 0;
};

} // namespace tarv::wl
