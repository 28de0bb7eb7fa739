// The modifier keys to press or let go around a key so that it gets the modifiers its level
// needs, for injectors that can set modifiers only by pressing keys (KWin's fake input, the
// portal's keycodes). Pure logic on xkbcommon; no display.
#pragma once

#include "platform/input/xkb/keymap_lookup.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tarv::xkb {

struct ModifierKeys {
    // Modifier keys to press before the key goes down (Shift, AltGr).
    std::vector<std::uint32_t> press;
    // Keys down now that must be up while it goes down: a played Shift the key must not have.
    std::vector<std::uint32_t> release;
    friend bool operator==(const ModifierKeys&, const ModifierKeys&) = default;
};

class ModifierKeyFinder {
  public:
    // The keymap must outlive the finder.
    explicit ModifierKeyFinder(const Keymap& keymap);

    // For a key whose level wants these modifiers (KeyChoice::modifiers), with the keyboard in
    // state and these evdev keycodes down. Only Shift and AltGr are pressed or let go: the
    // played Ctrl and Alt stay as the macro has them.
    ModifierKeys around(ModifierMask wanted, const KeyboardState& state,
                        std::span<const std::uint32_t> down) const;

    // The modifiers the key sets when it alone is down.
    ModifierMask modifiersOfKey(std::uint32_t keycode) const;
    // A key that sets the modifier alone: Left Shift and Right Alt where the keymap has them so,
    // else the first; 0 when none does.
    std::uint32_t keyOfModifier(ModifierMask modifier) const;

  private:
    const Keymap& m_keymap;
    std::uint32_t m_shiftKey = 0;
    std::uint32_t m_levelThreeKey = 0;
};

} // namespace tarv::xkb
