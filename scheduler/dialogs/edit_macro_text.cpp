/*
 * Turns macro text into the edit box's form and back into the compiler's, and translates byte
 * offsets in the compiler's copy into character positions in the box. The functions keep no state.
 * editRangeOf and copyForCompiler must agree that a line feed takes two bytes, and the offsets fit
 * only the text that was copied.
 */
#include "scheduler/dialogs/edit_macro_text.h"

namespace tarv {

namespace {

// UTF-8 marks the second and later bytes of a character with the top bits 10.
bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string toEditText(std::string_view macroText) {
    std::string text;
    text.reserve(macroText.size());
    for (std::size_t i = 0; i < macroText.size(); ++i) {
        // A CR is dropped only right before an LF; a lone one stays.
        if (macroText[i] == '\r' && i + 1 < macroText.size() && macroText[i + 1] == '\n')
            continue;
        text.push_back(macroText[i]);
    }
    return text;
}

std::size_t copyForCompiler(std::string_view editText, char* buffer, std::size_t bufferSize) {
    if (bufferSize == 0)
        return 0;
    const std::size_t room = bufferSize - 1;
    std::size_t written = 0;
    for (char c : editText) {
        if (written == room)
            break;
        if (c == '\n') {
            buffer[written++] = '\r';
            if (written == room)
                break;
        }
        buffer[written++] = c;
    }
    buffer[written] = '\0';
    return written;
}

// In "a\nb" the compiler sees b at byte 3, after two bytes for the line end, so bytes 3 to 4 give
// characters 2 to 3. Offsets past the end give the character count.
CharacterRange editRangeOf(std::string_view editText, std::uint16_t start, std::uint16_t end) {
    CharacterRange range{-1, -1};
    std::size_t byte = 0;
    int character = 0;
    for (std::size_t i = 0; i < editText.size();) {
        std::size_t length = 1;
        while (i + length < editText.size() && continuesCharacter(editText[i + length]))
            ++length;
        const std::size_t width = editText[i] == '\n' ? 2 : length;
        if (range.start < 0 && start < byte + width)
            range.start = character;
        if (range.end < 0 && end < byte + width)
            range.end = character;
        byte += width;
        ++character;
        i += length;
    }
    if (range.start < 0)
        range.start = character;
    if (range.end < 0)
        range.end = character;
    // A reversed range becomes an empty one at its start.
    if (range.end < range.start)
        range.end = range.start;
    return range;
}

std::string_view compileStatus(std::int16_t result) {
    switch (result) {
    case 0:
        return " Compile successful.";
    case 4:
        return " Low Memory. Macro not compiled.";
    case 14:
        return " Error: Not a keyword.";
    case 16:
        return " Error in argument. ";
    default:
        return " Unknown Error: Compile Failed";
    }
}

} // namespace tarv
