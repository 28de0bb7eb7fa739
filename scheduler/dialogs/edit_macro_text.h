// What the macro editor does to text between the library and its edit box. The library's text
// ends its lines with CR LF and counts offsets in bytes; the edit box ends them with a line
// feed and counts characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

// The compile buffer: 4999 bytes of text and a NUL.
inline constexpr std::size_t kCompileBufferSize = 5000;

// The library's text as the edit box shows it.
std::string toEditText(std::string_view macroText);
// The edit box's text as the compiler reads it, CR LF at every line end, cut to fit a buffer
// of bufferSize bytes with its NUL; returns how many bytes were written before the NUL.
std::size_t copyForCompiler(std::string_view editText, char* buffer, std::size_t bufferSize);

struct CharacterRange {
    int start = 0;
    int end = 0;
    friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};
// The characters of the edit box's text that bytes [start, end) of the compiler's copy came
// from; an offset inside a CR LF or inside a character takes its beginning.
CharacterRange editRangeOf(std::string_view editText, std::uint16_t start, std::uint16_t end);

// The status line for a compile result.
std::string_view compileStatus(std::int16_t result);

} // namespace tarv
