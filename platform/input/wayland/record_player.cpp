/*
 * Turns key records into keycodes and modifier states, and mouse records into moves and button
 * changes, all sent through the wire. What is down is remembered per virtual key and per button,
 * so a release goes out only for something that was pressed, and releaseAll() can undo the rest.
 * m_state follows the modifiers the played keys produce, m_told what the compositor last heard;
 * sayModifiers() sends only when the two differ.
 */
#include "platform/input/wayland/record_player.h"

namespace tarv::wl {

namespace {

// linux/input-event-codes.h
constexpr std::uint32_t kButtonCodes[3] = {0x110, 0x111, 0x112}; // BTN_LEFT, BTN_RIGHT, BTN_MIDDLE

struct ButtonChange {
    int index = -1; // into kButtonCodes; -1 for a move alone
    bool pressed = false;
};

ButtonChange buttonOf(std::uint16_t message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return {0, true};
    case WM_LBUTTONUP:
        return {0, false};
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return {1, true};
    case WM_RBUTTONUP:
        return {1, false};
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return {2, true};
    case WM_MBUTTONUP:
        return {2, false};
    default:
        return {};
    }
}

} // namespace

RecordPlayer::RecordPlayer(const xkb::Keymap& keymap, VirtualInputWire& wire)
    : m_keymap(&keymap), m_wire(wire), m_state(std::make_unique<xkb::KeyboardState>(keymap)) {}

void RecordPlayer::play(const EventMsg& record) {
    if (isKeyMessage(record.message))
        playKey(record);
    else if (isMouseMessage(record.message))
        playMouse(record);
    // Null events and command records put nothing into the desktop.
}

void RecordPlayer::sayModifiers() {
    const xkb::KeyboardState::Serialized now = m_state->serialized();
    if (now == m_told)
        return;
    m_told = now;
    m_wire.modifiers(now);
}

void RecordPlayer::playKey(const EventMsg& record) {
    // The low byte is the virtual key, the next one the scan code: 0x1E41 gives 0x41 (the letter
    // A) and 0x1E.
    const auto vk = static_cast<std::uint8_t>(record.paramL & 0xFF);
    const auto scanCode = static_cast<std::uint8_t>(record.paramL >> 8);
    if (isKeyUpMessage(record.message)) {
        // The release goes to the key the press went to.
        const std::uint32_t downOn = m_downOn[vk];
        // Also drops the release of a key whose press found no keycode, since that press left
        // nothing here.
        if (downOn == 0)
            return;
        m_downOn[vk] = 0;
        m_wire.key(record.time, downOn - 1, false);
        m_state->release(downOn - 1);
        sayModifiers();
        return;
    }
    std::optional<xkb::KeyChoice> choice = m_keymap->keyFor(vk, scanCode, m_state->state());
    if (!choice) {
        ++m_untypable;
        return;
    }
    // The modifiers held now can put the same virtual key on another keycode than its earlier
    // press did. The old one is released first, or its entry would be overwritten and the key
    // would stay down.
    if (m_downOn[vk] != 0 && m_downOn[vk] != choice->keycode + 1) {
        m_wire.key(record.time, m_downOn[vk] - 1, false);
        m_state->release(m_downOn[vk] - 1);
    }
    if (choice->modifiers) {
        // Only while the key goes down: the client reads the modifiers at the press.
        xkb::KeyboardState::Serialized own = m_state->serialized();
        own.depressed = *choice->modifiers;
        own.latched = 0;
        if (!(own == m_told)) {
            m_wire.modifiers(own);
            // Recorded as told, so that the sayModifiers() after the press sees the difference and
            // puts the real modifiers back.
            m_told = own;
        }
    } else {
        sayModifiers();
    }
    m_wire.key(record.time, choice->keycode, true);
    // Keycode 30 is stored as 31, which leaves 0 free for "up".
    m_downOn[vk] = choice->keycode + 1;
    m_state->press(choice->keycode);
    sayModifiers();
}

void RecordPlayer::playMouse(const EventMsg& record) {
    // Read as signed, so a point left of or above the origin stays negative: 0xFFFF is -1, not
    // 65535.
    const auto x = static_cast<std::int16_t>(record.paramL);
    const auto y = static_cast<std::int16_t>(record.paramH);
    m_wire.motionAbsolute(record.time, x, y);
    const ButtonChange change = buttonOf(record.message);
    if (change.index >= 0) {
        auto& down = m_buttonDown[static_cast<std::size_t>(change.index)];
        // A double click record is a press: release first when the button is still down.
        if (change.pressed && down)
            m_wire.button(record.time, kButtonCodes[change.index], false);
        // A release without a remembered press is not sent; only the move is.
        if (change.pressed || down)
            m_wire.button(record.time, kButtonCodes[change.index], change.pressed);
        down = change.pressed;
    }
    m_wire.frame();
}

void RecordPlayer::releaseAll(std::uint32_t time) {
    for (std::size_t vk = 0; vk < m_downOn.size(); ++vk) {
        if (m_downOn[vk] == 0)
            continue;
        m_wire.key(time, m_downOn[vk] - 1, false);
        m_state->release(m_downOn[vk] - 1);
        m_downOn[vk] = 0;
    }
    bool released = false;
    for (std::size_t button = 0; button < m_buttonDown.size(); ++button) {
        if (!m_buttonDown[button])
            continue;
        m_wire.button(time, kButtonCodes[button], false);
        m_buttonDown[button] = false;
        released = true;
    }
    if (released)
        m_wire.frame();
    sayModifiers();
}

void RecordPlayer::useKeymap(const xkb::Keymap& keymap, std::uint32_t time) {
    // Must come before the state is replaced: the keycodes still down were chosen from the old
    // keymap.
    releaseAll(time);
    m_keymap = &keymap;
    m_state = std::make_unique<xkb::KeyboardState>(keymap);
    m_told = {};
}

} // namespace tarv::wl
