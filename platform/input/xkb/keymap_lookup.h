// Where the user's own keymap has the key a macro record names, for injectors that send
// keycodes (Wayland's virtual keyboard, portals, KWin's fake input): every layout then types
// what was recorded. Pure logic on xkbcommon; no display.
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace tarv::xkb {

// Modifier masks as the keymap numbers its real modifiers (xkb_mod_mask_t).
using ModifierMask = std::uint32_t;

struct KeyChoice {
    // An evdev keycode: the keymap's keycode minus 8.
    std::uint32_t keycode = 0;
    // The modifiers to have down while the key goes down, in place of those the played
    // modifier keys made; nothing when those are right as they are.
    std::optional<ModifierMask> modifiers;
};

// The names of a keymap that xkbcommon compiles from its rules ("evdev", "pc105", "de", "nodeadkeys").
struct KeymapNames {
    std::string layout;
    std::string variant;
    std::string options;
};

class Keymap {
  public:
    // The keymap a compositor hands out (wl_keyboard.keymap, XKB_KEYMAP_FORMAT_TEXT_V1).
    static Result<std::unique_ptr<Keymap>> fromText(std::string_view text);
    static Result<std::unique_ptr<Keymap>> fromNames(const KeymapNames& names);
    ~Keymap();
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // The keymap as text, for a virtual keyboard to upload.
    std::string text() const;
    xkb_keymap* keymap() const { return m_keymap; }

    // The key that plays a key record (virtual key, scan code: the recording keyboard's evdev
    // keycode, 0 in compiled macros) while the played keys hold the modifiers in state.
    // The recorded key itself when this keymap still has the virtual key there, with the
    // modifiers as played (AltGr characters of the recording layout included); else a key
    // that types the virtual key's US character with the modifiers that its level needs, the
    // played Ctrl and Alt kept. Nothing where the keymap has no such key.
    std::optional<KeyChoice> keyFor(std::uint8_t virtualKey, std::uint8_t scanCode, xkb_state* state) const;

    // Whether it is a keyboard's layout: programs that type through a virtual keyboard of their
    // own (wtype) upload keymaps of the few keys they use, which the seat then hands out too.
    bool isKeyboardLayout() const;

    ModifierMask shiftMask() const { return m_shift; }
    // The modifier that AltGr (ISO_Level3_Shift) sets in this keymap; 0 where it has none.
    ModifierMask levelThreeMask() const { return m_levelThree; }

  private:
    explicit Keymap(xkb_context* context, xkb_keymap* keymap);
    std::optional<std::uint32_t> keycodeWithKeysym(std::uint32_t keysym, std::uint32_t layout,
                                                   ModifierMask* levelModifiers) const;
    std::uint8_t virtualKeyAt(std::uint32_t xkbKeycode, std::uint32_t layout) const;
    ModifierMask modifiersOfKeysymKey(std::uint32_t keysym) const;

    xkb_context* m_context;
    xkb_keymap* m_keymap;
    ModifierMask m_shift = 0;
    ModifierMask m_levelThree = 0;
    ModifierMask m_levelFive = 0;
};

// The modifiers, layout and keys that a keyboard's presses make, kept as the compositor
// would keep them for a real keyboard, so an injector can tell it the modifiers.
class KeyboardState {
  public:
    explicit KeyboardState(const Keymap& keymap);
    ~KeyboardState();
    KeyboardState(const KeyboardState&) = delete;
    KeyboardState& operator=(const KeyboardState&) = delete;

    // Returns whether the modifiers or the layout changed.
    bool press(std::uint32_t keycode);
    bool release(std::uint32_t keycode);
    xkb_state* state() const { return m_state; }

    struct Serialized {
        ModifierMask depressed = 0;
        ModifierMask latched = 0;
        ModifierMask locked = 0;
        std::uint32_t group = 0;
        friend bool operator==(const Serialized&, const Serialized&) = default;
    };
    Serialized serialized() const;

  private:
    xkb_state* m_state;
};

} // namespace tarv::xkb
