/*
 * Turns played key and mouse events into fake-input requests and remembers what it has put down,
 * so that a release undoes its own press. A key press asks KeyCodes for a keycode, adjusts the
 * modifiers around it and goes out through set(), which keeps the requests, KeyCodes and the held
 * list in step. The release reads back what the press stored for that virtual key and does not ask
 * the keymap again.
 */
#include "platform/input/kwin/fake_input_translation.h"

#include <algorithm>

namespace tarv::kwin {

KeyCodes::~KeyCodes() = default;
FakeInputRequests::~FakeInputRequests() = default;

// KeyCodes hears of each change at once, since the next keyFor() answers for the keys held by
// then. A repeat adds the keycode to the list again; one release removes every copy.
void FakeInputTranslation::set(std::uint32_t keycode, bool pressed) {
    m_requests.key(keycode, pressed);
    m_keys.sent(keycode, pressed);
    if (pressed)
        m_heldKeys.push_back(keycode);
    else
        m_heldKeys.erase(std::remove(m_heldKeys.begin(), m_heldKeys.end(), keycode), m_heldKeys.end());
}

bool FakeInputTranslation::held(std::uint32_t keycode) const {
    return std::find(m_heldKeys.begin(), m_heldKeys.end(), keycode) != m_heldKeys.end();
}

void FakeInputTranslation::play(const EventMsg& event) {
    if (isKeyMessage(event.message)) {
        // The low byte is the virtual key and the next one the scan code: 0x1E41 gives 0x41 and
        // 0x1E.
        const auto virtualKey = static_cast<std::uint8_t>(event.paramL & 0xFF);
        if (isKeyDownMessage(event.message)) {
            std::uint32_t keycode = m_downOn[virtualKey];
            if (keycode == 0) {
                std::optional<EvdevKey> key =
                    m_keys.keyFor(virtualKey, static_cast<std::uint8_t>(event.paramL >> 8));
                if (!key || key->keycode == 0)
                    return;
                keycode = key->keycode;
                // Modifiers change before the key goes down, or it would type at the wrong level.
                // Just the ones changed here are noted, for the release to undo.
                for (std::uint32_t modifier : key->lifted) {
                    if (!held(modifier))
                        continue;
                    set(modifier, false);
                    m_liftedModifiers[virtualKey].push_back(modifier);
                }
                for (std::uint32_t modifier : key->modifiers) {
                    if (held(modifier))
                        continue;
                    set(modifier, true);
                    m_addedModifiers[virtualKey].push_back(modifier);
                }
                m_downOn[virtualKey] = keycode;
            }
            // A repeat goes to the key that is down, as a held key repeats.
            set(keycode, true);
            return;
        }
        const std::uint32_t keycode = m_downOn[virtualKey];
        if (keycode == 0)
            return;
        // The key goes up first, while its modifiers still stand; they are undone after it.
        m_downOn[virtualKey] = 0;
        set(keycode, false);
        std::vector<std::uint32_t> added = std::move(m_addedModifiers[virtualKey]);
        // A moved-from vector has no promised contents, so it is emptied for the next press.
        m_addedModifiers[virtualKey].clear();
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            set(*it, false);
        std::vector<std::uint32_t> lifted = std::move(m_liftedModifiers[virtualKey]);
        m_liftedModifiers[virtualKey].clear();
        for (std::uint32_t modifier : lifted) {
            if (!held(modifier))
                set(modifier, true);
        }
        return;
    }
    if (!isMouseMessage(event.message))
        return;
    // Read as signed, 0xFFF6 is -10. The pointer moves first so that the button acts at the
    // event's position.
    m_requests.pointerTo(static_cast<std::int16_t>(event.paramL), static_cast<std::int16_t>(event.paramH));
    std::uint32_t button = 0;
    bool pressed = false;
    switch (event.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        button = kButtonLeft;
        pressed = event.message == WM_LBUTTONDOWN;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        button = kButtonRight;
        pressed = event.message == WM_RBUTTONDOWN;
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        button = kButtonMiddle;
        pressed = event.message == WM_MBUTTONDOWN;
        break;
    default:
        return; // moves, and double clicks, which the compositor makes from presses itself
    }
    m_requests.button(button, pressed);
    if (pressed)
        m_heldButtons.push_back(button);
    else
        m_heldButtons.erase(std::remove(m_heldButtons.begin(), m_heldButtons.end(), button),
                            m_heldButtons.end());
}

void FakeInputTranslation::releaseAll() {
    // set() takes out every copy of the keycode, so the list shrinks each round even after
    // repeats.
    while (!m_heldKeys.empty())
        set(m_heldKeys.back(), false);
    while (!m_heldButtons.empty()) {
        m_requests.button(m_heldButtons.back(), false);
        m_heldButtons.pop_back();
    }
    // A key release played after this finds 0 and sends nothing.
    m_downOn.fill(0);
    for (auto& added : m_addedModifiers)
        added.clear();
    for (auto& lifted : m_liftedModifiers)
        lifted.clear();
}

} // namespace tarv::kwin
