// The binary form of a stored macro: an 8-byte header followed by kind-specific data.
// These layouts are written to the macro file as they stand: packed, little-endian.
#pragma once

#include "platform/input/event_msg.h"
#include "recorder/tarvhook.h"

#include <cstddef>
#include <cstdint>

namespace tarv {

#pragma pack(push, 1)
struct MacroHeader {
    std::uint16_t recordCount;
    std::uint16_t playIndex;
    std::uint32_t kind;
};
#pragma pack(pop)

// One recorded input event: the platform's journal event, stored as it is.
using MacroRecord = EventMsg;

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

// The macro file keeps each block's size in a word.
inline constexpr std::size_t kMaxStoredBlockSize = 0xFFFF;

// Record codes are the input messages of input_messages.h and the two below, which the public
// header defines so that C and C++ callers see the same values.
using ::WM_RECORDER_NOTIFY;
using ::WM_RECORDER_TIMEDPAUSE;

} // namespace tarv
