// One input event as the journal hooks see it, with the hook codes around it. Its message and
// virtual key numbers are those of input_messages.h and virtual_keys.h.
#pragma once

#include "platform/input/input_messages.h"
#include "platform/input/virtual_keys.h"

#include <cstdint>

namespace tarv {

#pragma pack(push, 1)
// Also the layout of a stored macro record (MacroRecord): copied to and from macros byte for byte.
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

// Key data of a keyboard procedure: repeat count, scan code, previous state and transition.
inline constexpr std::uint32_t KeyDataPreviouslyDown = 1u << 30;
inline constexpr std::uint32_t KeyDataReleased = 1u << 31;
inline constexpr std::uint32_t makeKeyData(std::uint8_t scanCode, bool previouslyDown, bool released) {
    return 1u | (static_cast<std::uint32_t>(scanCode) << 16) | (previouslyDown ? KeyDataPreviouslyDown : 0u) |
           (released ? KeyDataReleased : 0u);
}

} // namespace tarv
