// The user's keymap as the fake-input translation asks it: keys, and the modifier keys to press
// or let go around them, since fake input has no way to set modifiers but by their keys.
#pragma once

#include "platform/input/kwin/fake_input_translation.h"
#include "platform/input/xkb/keymap_lookup.h"
#include "platform/input/xkb/modifier_keys.h"

#include <memory>

namespace tarv::kwin {

class XkbKeyCodes final : public KeyCodes {
  public:
    explicit XkbKeyCodes(std::unique_ptr<xkb::Keymap> keymap);
    // A new keymap from the compositor; what is held stays held.
    void replaceKeymap(std::unique_ptr<xkb::Keymap> keymap);

    std::optional<EvdevKey> keyFor(std::uint8_t virtualKey, std::uint8_t scanCode) override;
    void sent(std::uint32_t keycode, bool pressed) override;

  private:
    std::unique_ptr<xkb::Keymap> m_keymap;
    std::unique_ptr<xkb::KeyboardState> m_state;
    std::unique_ptr<xkb::ModifierKeyFinder> m_modifierKeys;
    std::vector<std::uint32_t> m_held;
};

} // namespace tarv::kwin
