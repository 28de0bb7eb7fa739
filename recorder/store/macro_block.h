// The binary form of a stored macro: an 8-byte header followed by kind-specific data.
// These layouts are written to the macro file as they stand: packed, little-endian.
#pragma once

#include "recorder/tarvhook.h"

#include <cstdint>

namespace tarv {

#pragma pack(push, 1)
struct MacroHeader {
    std::uint16_t recordCount;
    std::uint16_t playIndex;
    std::uint32_t kind;
};

// The layout of the platform's journal event, one recorded input event.
struct MacroRecord {
    std::uint16_t message;
    std::uint16_t paramL;
    std::uint16_t paramH;
    std::uint32_t time;
};
#pragma pack(pop)

static_assert(sizeof(MacroHeader) == 8);
static_assert(sizeof(MacroRecord) == 10);

inline constexpr std::uint32_t MACRO_KIND_EXECUTE = 0xFFFFFFF0;
inline constexpr std::uint32_t MACRO_KIND_RUNMACRO = 0xFFFFFFF1;
inline constexpr std::uint32_t MACRO_KIND_DESKTOP = 0xFFFFFFF2;
inline constexpr std::uint32_t MACRO_KIND_DDE = 0xFFFFFFF4;

// True for the four whole-macro kinds; every other value (0xFFFFFFF3 included) is an event macro.
inline constexpr bool isSpecialMacroKind(std::uint32_t kind) {
    return kind == MACRO_KIND_EXECUTE || kind == MACRO_KIND_RUNMACRO || kind == MACRO_KIND_DESKTOP ||
           kind == MACRO_KIND_DDE;
}

inline constexpr std::uint32_t kMaxRecordedRecords = 6549;

// Record codes.
inline constexpr std::uint16_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint16_t WM_KEYUP = 0x0101;
inline constexpr std::uint16_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint16_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint16_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint16_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint16_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint16_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint16_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint16_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint16_t WM_MBUTTONUP = 0x0208;
// Defined once in the public header, so that C and C++ callers see the same values.
using ::WM_RECORDER_NOTIFY;
using ::WM_RECORDER_TIMEDPAUSE;

} // namespace tarv
