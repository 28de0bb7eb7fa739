// The display's keyboard mapping as the input port needs it: virtual keys of keycodes for
// recording, keycodes of virtual keys for playback, and spare keycodes bound to keysyms that
// the layout lacks.
#pragma once

#include "platform/input/x11/key_table.h"

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarv::x11 {

class KeyboardMapping {
  public:
    explicit KeyboardMapping(Display* display) : m_display(display) {}

    // Reads the mapping again from the server (after a MappingNotify from another client).
    void reload();
    KeysymValue keysym(std::uint8_t keycode, int column) const;

    // The key's first level in the event's group, then its second level, then its US position.
    std::uint8_t virtualKeyForKeycode(std::uint8_t keycode, int group);
    // Every keycode whose first level carries the virtual key.
    std::vector<std::uint8_t> keycodesOfVirtualKey(std::uint8_t virtualKey);
    // The recorded key itself (scan code + 8) when it still carries the virtual key: under the
    // layout it was recorded with it types what the user typed, characters with no US virtual
    // key included. Nothing for scan code 0 (compiled macros) or a key the layout has moved.
    std::optional<std::uint8_t> keycodeOfRecordedKey(std::uint8_t virtualKey, std::uint8_t scanCode);
    // A key that types the virtual key's US keysyms, binding a spare keycode when no key of the
    // layout does. The bound keycode stays bound until restoreSpares() or until it is needed
    // for another keysym.
    std::optional<std::uint8_t> keycodeForTyping(std::uint8_t virtualKey);
    // Unbinds every spare keycode that is bound and not held down.
    void restoreSpares();
    bool hasBoundSpares() const;
    // The server's mapping changed; it is read again when next needed.
    void markStale() { m_stale = true; }
    void setHeld(std::uint8_t keycode, bool held);

  private:
    struct Spare {
        std::uint8_t keycode;
        std::uint8_t virtualKey = 0; // 0: not bound
        std::uint64_t lastUse = 0;
    };

    void reloadIfStale() {
        if (m_stale)
            reload();
    }
    void bind(Spare& spare, std::uint8_t virtualKey, KeysymPair keysyms);

    Display* m_display;
    int m_minKeycode = 8;
    int m_maxKeycode = 8;
    int m_perKeycode = 0;
    std::vector<KeysymValue> m_keysyms;
    std::vector<Spare> m_spares;
    std::array<std::int16_t, 256> m_typingCache{}; // keycode + 1, 0 unknown, -1 none
    std::array<bool, 256> m_held{};
    std::uint64_t m_useCounter = 0;
    bool m_stale = false;
};

} // namespace tarv::x11
