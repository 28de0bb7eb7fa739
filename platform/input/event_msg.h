// One input event as the journal hooks see it, with the hook codes and virtual keys around it.
#pragma once

#include <cstdint>

namespace tarv {

#pragma pack(push, 1)
// The layout of a stored macro record: copied to and from macros byte for byte.
struct EventMsg {
    std::uint16_t message;
    std::uint16_t paramL;
    std::uint16_t paramH;
    std::uint32_t time;
};

// What a mouse procedure receives; its first double word is the point in screen coordinates.
struct MouseHookStruct {
    std::int16_t x;
    std::int16_t y;
    std::uint16_t hwnd;
    std::uint16_t hitTestCode;
    std::uint32_t extraInfo;
};
#pragma pack(pop)

static_assert(sizeof(EventMsg) == 10);

// Hook codes.
inline constexpr int HC_ACTION = 0;
inline constexpr int HC_GETNEXT = 1;
inline constexpr int HC_SKIP = 2;
inline constexpr int HC_NOREMOVE = 3;
inline constexpr int HC_SYSMODALON = 4;
inline constexpr int HC_SYSMODALOFF = 5;

// Shell hook codes.
inline constexpr int HSHELL_WINDOWCREATED = 1;
inline constexpr int HSHELL_WINDOWDESTROYED = 2;

// Input messages.
namespace InputMessage {
inline constexpr std::uint16_t KeyDown = 0x0100;
inline constexpr std::uint16_t KeyUp = 0x0101;
inline constexpr std::uint16_t SysKeyDown = 0x0104;
inline constexpr std::uint16_t SysKeyUp = 0x0105;
inline constexpr std::uint16_t MouseMove = 0x0200;
inline constexpr std::uint16_t LButtonDown = 0x0201;
inline constexpr std::uint16_t LButtonUp = 0x0202;
inline constexpr std::uint16_t LButtonDblClk = 0x0203;
inline constexpr std::uint16_t RButtonDown = 0x0204;
inline constexpr std::uint16_t RButtonUp = 0x0205;
inline constexpr std::uint16_t RButtonDblClk = 0x0206;
inline constexpr std::uint16_t MButtonDown = 0x0207;
inline constexpr std::uint16_t MButtonUp = 0x0208;
inline constexpr std::uint16_t MButtonDblClk = 0x0209;
} // namespace InputMessage

inline constexpr bool isKeyMessage(std::uint16_t message) {
    return message == InputMessage::KeyDown || message == InputMessage::KeyUp ||
           message == InputMessage::SysKeyDown || message == InputMessage::SysKeyUp;
}
inline constexpr bool isKeyDownMessage(std::uint16_t message) {
    return message == InputMessage::KeyDown || message == InputMessage::SysKeyDown;
}
inline constexpr bool isMouseMessage(std::uint16_t message) {
    return message >= InputMessage::MouseMove && message <= InputMessage::MButtonDblClk;
}

// Virtual keys the layer itself looks at.
namespace VirtualKey {
inline constexpr std::uint8_t Cancel = 0x03; // Ctrl+Break
inline constexpr std::uint8_t Return = 0x0D;
inline constexpr std::uint8_t Shift = 0x10;
inline constexpr std::uint8_t Control = 0x11;
inline constexpr std::uint8_t Menu = 0x12; // Alt
inline constexpr std::uint8_t Pause = 0x13;
} // namespace VirtualKey

// Key data of a keyboard procedure: repeat count, scan code, previous state and transition.
inline constexpr std::uint32_t KeyDataPreviouslyDown = 1u << 30;
inline constexpr std::uint32_t KeyDataReleased = 1u << 31;
inline constexpr std::uint32_t makeKeyData(std::uint8_t scanCode, bool previouslyDown, bool released) {
    return 1u | (static_cast<std::uint32_t>(scanCode) << 16) | (previouslyDown ? KeyDataPreviouslyDown : 0u) |
           (released ? KeyDataReleased : 0u);
}

} // namespace tarv
