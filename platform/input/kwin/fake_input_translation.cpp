#include "platform/input/kwin/fake_input_translation.h"

#include <algorithm>

namespace tarv::kwin {

KeyCodes::~KeyCodes() = default;
FakeInputRequests::~FakeInputRequests() = default;

void FakeInputTranslation::play(const EventMsg& event) {
    if (isKeyMessage(event.message)) {
        const auto virtualKey = static_cast<std::uint8_t>(event.paramL & 0xFF);
        const auto held = [this](std::uint32_t keycode) {
            return std::find(m_heldKeys.begin(), m_heldKeys.end(), keycode) != m_heldKeys.end();
        };
        const auto set = [&](std::uint32_t keycode, bool pressed) {
            m_requests.key(keycode, pressed);
            if (pressed)
                m_heldKeys.push_back(keycode);
            else
                m_heldKeys.erase(std::remove(m_heldKeys.begin(), m_heldKeys.end(), keycode),
                                 m_heldKeys.end());
        };
        if (isKeyDownMessage(event.message)) {
            std::uint32_t keycode = m_downOn[virtualKey];
            if (keycode == 0) {
                std::optional<EvdevKey> key =
                    m_keys.keyFor(virtualKey, static_cast<std::uint8_t>(event.paramL >> 8));
                if (!key || key->keycode == 0)
                    return;
                keycode = key->keycode;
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
        m_downOn[virtualKey] = 0;
        set(keycode, false);
        std::vector<std::uint32_t> added = std::move(m_addedModifiers[virtualKey]);
        m_addedModifiers[virtualKey].clear();
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            set(*it, false);
        return;
    }
    if (!isMouseMessage(event.message))
        return;
    m_requests.pointerTo(static_cast<std::int16_t>(event.paramL), static_cast<std::int16_t>(event.paramH));
    switch (event.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        m_requests.button(kButtonLeft, event.message == WM_LBUTTONDOWN);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        m_requests.button(kButtonRight, event.message == WM_RBUTTONDOWN);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        m_requests.button(kButtonMiddle, event.message == WM_MBUTTONDOWN);
        break;
    default:
        break; // moves, and double clicks, which the compositor makes from presses itself
    }
}

std::chrono::nanoseconds Pacing::sendAt(std::chrono::nanoseconds now) {
    std::chrono::nanoseconds at = now;
    if (m_last && *m_last + m_gap > now)
        at = *m_last + m_gap;
    m_last = at;
    return at;
}

} // namespace tarv::kwin
