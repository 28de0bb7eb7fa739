/*
 * Turns a wanted modifier mask into key presses and releases, for Shift and AltGr. Construction
 * looks up one key for each of the two modifiers, by trying keys on their own in a throwaway
 * xkbcommon state. The method around then compares the wanted mask with what the keyboard state
 * holds and answers with keys to press or to let go; it changes no state itself.
 */
#include "platform/input/xkb/modifier_keys.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace tarv::xkb {

namespace {

constexpr std::uint32_t kEvdevOffset = 8;
// evdev's KEY_LEFTSHIFT and KEY_RIGHTALT: the keys a user presses for Shift and AltGr, which
// every keymap of a PC keyboard has there.
constexpr std::uint32_t kLeftShiftKey = 42;
constexpr std::uint32_t kRightAltKey = 100;

} // namespace

ModifierKeyFinder::ModifierKeyFinder(const Keymap& keymap) : m_keymap(keymap) {
    m_shiftKey = keyOfModifier(keymap.shiftMask());
    m_levelThreeKey = keyOfModifier(keymap.levelThreeMask());
}

ModifierMask ModifierKeyFinder::modifiersOfKey(std::uint32_t keycode) const {
    xkb_state* alone = xkb_state_new(m_keymap.keymap());
    if (!alone)
        return 0;
    xkb_state_update_key(alone, keycode + kEvdevOffset, XKB_KEY_DOWN);
    const ModifierMask mask = xkb_state_serialize_mods(alone, XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(alone);
    return mask;
}

// The match is exact, so a key that sets a further modifier as well is passed over. The usual keys
// go first, then evdev codes up to 255 in ascending order.
std::uint32_t ModifierKeyFinder::keyOfModifier(ModifierMask modifier) const {
    if (modifier == 0)
        return 0;
    for (std::uint32_t usual : {kLeftShiftKey, kRightAltKey}) {
        if (modifiersOfKey(usual) == modifier)
            return usual;
    }
    xkb_keymap* keymap = m_keymap.keymap();
    const xkb_keycode_t max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255 + kEvdevOffset);
    for (xkb_keycode_t keycode = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), kEvdevOffset);
         keycode <= max; ++keycode) {
        if (modifiersOfKey(keycode - kEvdevOffset) == modifier)
            return keycode - kEvdevOffset;
    }
    return 0;
}

ModifierKeys ModifierKeyFinder::around(ModifierMask wanted, const KeyboardState& state,
                                       std::span<const std::uint32_t> down) const {
    const KeyboardState::Serialized now = state.serialized();
    const ModifierMask held = now.depressed | now.latched;
    ModifierKeys keys;
    const struct {
        ModifierMask mask;
        std::uint32_t key;
    } modifiers[] = {{m_keymap.shiftMask(), m_shiftKey}, {m_keymap.levelThreeMask(), m_levelThreeKey}};
    // With Shift 0x01 held through keycode 42 and only AltGr's 0x80 wanted, 42 goes to release and
    // the AltGr key to press.
    for (const auto& modifier : modifiers) {
        if (modifier.mask == 0)
            continue;
        if ((wanted & modifier.mask) && !(held & modifier.mask)) {
            if (modifier.key)
                keys.press.push_back(modifier.key);
            continue;
        }
        if ((wanted & modifier.mask) || !(held & modifier.mask))
            continue;
        for (std::uint32_t keycode : down) {
            // Overlap is enough here, since a key that sets the modifier among others still keeps
            // it held; the search avoids listing twice a key that sets both modifiers.
            if ((modifiersOfKey(keycode) & modifier.mask) &&
                std::find(keys.release.begin(), keys.release.end(), keycode) == keys.release.end())
                keys.release.push_back(keycode);
        }
    }
    return keys;
}

} // namespace tarv::xkb
