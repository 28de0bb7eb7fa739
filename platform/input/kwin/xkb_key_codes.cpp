#include "platform/input/kwin/xkb_key_codes.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace tarv::kwin {

namespace {

constexpr std::uint32_t kEvdevOffset = 8;

} // namespace

XkbKeyCodes::XkbKeyCodes(std::unique_ptr<xkb::Keymap> keymap)
    : m_keymap(std::move(keymap)), m_state(std::make_unique<xkb::KeyboardState>(*m_keymap)) {}

void XkbKeyCodes::replaceKeymap(std::unique_ptr<xkb::Keymap> keymap) {
    m_keymap = std::move(keymap);
    m_state = std::make_unique<xkb::KeyboardState>(*m_keymap);
    for (std::uint32_t keycode : m_held)
        m_state->press(keycode);
}

xkb::ModifierMask XkbKeyCodes::modifiersOfKey(std::uint32_t keycode) const {
    xkb_state* alone = xkb_state_new(m_keymap->keymap());
    if (!alone)
        return 0;
    xkb_state_update_key(alone, keycode + kEvdevOffset, XKB_KEY_DOWN);
    const xkb::ModifierMask mask = xkb_state_serialize_mods(alone, XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(alone);
    return mask;
}

std::uint32_t XkbKeyCodes::keyOfModifier(xkb::ModifierMask modifier) const {
    xkb_keymap* keymap = m_keymap->keymap();
    const xkb_keycode_t max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255 + kEvdevOffset);
    for (xkb_keycode_t keycode = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), kEvdevOffset);
         keycode <= max; ++keycode) {
        if (modifiersOfKey(keycode - kEvdevOffset) == modifier)
            return keycode - kEvdevOffset;
    }
    return 0;
}

std::optional<EvdevKey> XkbKeyCodes::keyFor(std::uint8_t virtualKey, std::uint8_t scanCode) {
    std::optional<xkb::KeyChoice> choice = m_keymap->keyFor(virtualKey, scanCode, m_state->state());
    if (!choice)
        return std::nullopt;
    EvdevKey key{choice->keycode, {}, {}};
    if (!choice->modifiers)
        return key;
    const xkb::ModifierMask held = m_state->serialized().depressed;
    const xkb::ModifierMask wanted = *choice->modifiers;
    for (xkb::ModifierMask modifier : {m_keymap->shiftMask(), m_keymap->levelThreeMask()}) {
        if (modifier == 0)
            continue;
        if ((wanted & modifier) && !(held & modifier)) {
            if (std::uint32_t keycode = keyOfModifier(modifier))
                key.modifiers.push_back(keycode);
        } else if (!(wanted & modifier) && (held & modifier)) {
            for (std::uint32_t keycode : m_held) {
                if (modifiersOfKey(keycode) & modifier)
                    key.lifted.push_back(keycode);
            }
        }
    }
    return key;
}

void XkbKeyCodes::sent(std::uint32_t keycode, bool pressed) {
    const bool down = std::find(m_held.begin(), m_held.end(), keycode) != m_held.end();
    if (pressed) {
        // A repeat: the key is down already.
        if (!down) {
            m_state->press(keycode);
            m_held.push_back(keycode);
        }
        return;
    }
    if (!down)
        return;
    m_state->release(keycode);
    m_held.erase(std::remove(m_held.begin(), m_held.end(), keycode), m_held.end());
}

} // namespace tarv::kwin
