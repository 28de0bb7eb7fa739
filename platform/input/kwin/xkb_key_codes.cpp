/*
 * Answers which key types a virtual key in the user's keymap, and which modifiers must change for
 * it. It depends on sent() hearing of every press and release: that feeds m_state and m_held, from
 * which keyFor() works.
 */
#include "platform/input/kwin/xkb_key_codes.h"

#include <algorithm>

namespace tarv::kwin {

XkbKeyCodes::XkbKeyCodes(std::unique_ptr<xkb::Keymap> keymap)
    : m_keymap(std::move(keymap)), m_state(std::make_unique<xkb::KeyboardState>(*m_keymap)),
      m_modifierKeys(std::make_unique<xkb::ModifierKeyFinder>(*m_keymap)) {}

void XkbKeyCodes::replaceKeymap(std::unique_ptr<xkb::Keymap> keymap) {
    // The finder was made from the old keymap, so it goes before that keymap does.
    m_modifierKeys.reset();
    m_keymap = std::move(keymap);
    m_state = std::make_unique<xkb::KeyboardState>(*m_keymap);
    m_modifierKeys = std::make_unique<xkb::ModifierKeyFinder>(*m_keymap);
    // The new state starts with nothing down; pressing the held keys again restores their
    // modifiers.
    for (std::uint32_t keycode : m_held)
        m_state->press(keycode);
}

std::optional<EvdevKey> XkbKeyCodes::keyFor(std::uint8_t virtualKey, std::uint8_t scanCode) {
    std::optional<xkb::KeyChoice> choice = m_keymap->keyFor(virtualKey, scanCode, m_state->state());
    if (!choice)
        return std::nullopt;
    EvdevKey key{choice->keycode, {}, {}};
    // No demand on modifiers leaves both lists empty. A mask of 0 is still a demand and goes on.
    if (!choice->modifiers)
        return key;
    xkb::ModifierKeys around = m_modifierKeys->around(*choice->modifiers, *m_state, m_held);
    key.modifiers = std::move(around.press);
    key.lifted = std::move(around.release);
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
