// Basic types shared by every part of the platform layer.
#pragma once

#include <cstdint>

namespace tarv {

// A window handle from the layer's window table; 0 is none.
using Hwnd = std::uint16_t;
using Message = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

inline constexpr Message WM_USER = 0x0400;

inline constexpr std::uint16_t loWord(std::uint32_t value) {
    return static_cast<std::uint16_t>(value & 0xFFFF);
}
inline constexpr std::uint16_t hiWord(std::uint32_t value) {
    return static_cast<std::uint16_t>(value >> 16);
}
inline constexpr std::uint32_t makeLong(std::uint16_t low, std::uint16_t high) {
    return static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16);
}

} // namespace tarv
