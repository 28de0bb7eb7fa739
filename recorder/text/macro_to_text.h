// Conversion of a stored macro into the macro text language.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarv::text {

// timeThreshold value that turns timing lines off.
inline constexpr std::uint32_t kNoTimingLines = 0xFFFFFFFF;

// Converts the macro block at block (size bytes: header and data) into a NUL-terminated text in a
// new movable, zero-filled handle block. Returns the handle in the low word and 1 in the high word
// when the text had to be cut short; 0 when not even the first block could be had. A null block
// gives an empty text. The block is only read, never beyond size.
std::uint32_t macroToText(const std::uint8_t* block, std::size_t size, std::uint32_t timeThreshold,
                          std::uint16_t lineWidth);

} // namespace tarv::text
