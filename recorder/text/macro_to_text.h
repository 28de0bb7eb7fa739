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
// The text always compiles back within the compiler's record limit: where the usual text would
// not (a Shift held over a long run of capitals types each with a Shift of its own), the held
// Shift is written as words; where even that text would not, it is cut and flagged as cut.
std::uint32_t macroToText(const std::uint8_t* block, std::size_t size, std::uint32_t timeThreshold,
                          std::uint16_t lineWidth);

// How a held Shift is written: only where a character cannot say it ("ABC" for a Shift held over
// three letters), or always as "_shiftDown" and "_shiftUp" around what it is held for.
enum class ShiftWords { WhereNeeded, Always };

// The conversion itself with the Shift written as asked, and no check against the record limit.
std::uint32_t macroToText(const std::uint8_t* block, std::size_t size, std::uint32_t timeThreshold,
                          std::uint16_t lineWidth, ShiftWords shiftWords);

} // namespace tarv::text
