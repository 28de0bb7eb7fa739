// Between X keysyms and the virtual-key codes that macros store. Keysyms are plain numbers
// here, so the table needs no display.
#pragma once

#include <cstdint>

namespace tarv::x11 {

using KeysymValue = std::uint32_t;

struct KeysymPair {
    KeysymValue unshifted = 0; // 0: the virtual key has no keysym
    KeysymValue shifted = 0;   // the US keyboard's character with Shift; 0 for keys without one
};

// The virtual key of a keysym as a key's first level carries it; 0 when the table has none.
std::uint8_t virtualKeyForKeysym(KeysymValue keysym);
// The keysyms a US keyboard types with the virtual key; playback looks for a key that carries
// both, so Shift gives the same character on every layout.
KeysymPair keysymsForVirtualKey(std::uint8_t virtualKey);
// The virtual key of the US key at that keycode position (evdev keycodes), for keys whose
// keysyms have no virtual key on the current layout; 0 outside the typing area.
std::uint8_t virtualKeyForKeycodePosition(std::uint8_t keycode);

} // namespace tarv::x11
