// The input messages of a journal event: each number is written here once, for the input port,
// the recorder's macro records and the macro language alike.
#pragma once

#include <cstdint>

namespace tarv {

inline constexpr std::uint16_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint16_t WM_KEYUP = 0x0101;
inline constexpr std::uint16_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint16_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint16_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint16_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint16_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint16_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint16_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint16_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint16_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint16_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint16_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint16_t WM_MBUTTONDBLCLK = 0x0209;

inline constexpr bool isKeyMessage(std::uint16_t message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}
inline constexpr bool isKeyDownMessage(std::uint16_t message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}
inline constexpr bool isKeyUpMessage(std::uint16_t message) {
    return message == WM_KEYUP || message == WM_SYSKEYUP;
}
inline constexpr bool isMouseMessage(std::uint16_t message) {
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

} // namespace tarv
