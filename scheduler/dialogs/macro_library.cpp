/*
 * Puts the recorder library's exported functions behind the MacroLibrary interface, turning packed
 * integers and locked memory blocks into ordinary C++ values.
 */
#include "scheduler/dialogs/macro_library.h"

namespace tarv {

MacroLibrary::~MacroLibrary() = default;

RecorderStatus TarvhookMacroLibrary::recorder(std::uint16_t command, RecorderRequest& request) {
    return RECORDER(command, 0, reinterpret_cast<std::uintptr_t>(&request));
}

void TarvhookMacroLibrary::freeMacro(std::uint16_t client, std::uint16_t macro) {
    FREEMACRO(client, macro);
}

std::optional<MacroText> TarvhookMacroLibrary::macroToText(std::uint16_t client, std::uint16_t macro,
                                                           std::uint32_t timeThreshold,
                                                           std::uint16_t lineWidth) {
    // The low word is the block's handle and the high word the cut-short mark: 0x00010005 means
    // block 5, holding incomplete text.
    const std::uint32_t result = MACROTOTEXT(client, macro, timeThreshold, lineWidth);
    const auto block = static_cast<std::uint16_t>(result & 0xFFFF);
    if (result == 0 || block == 0)
        return std::nullopt;
    MacroText text;
    text.cutShort = (result >> 16) != 0;
    if (const auto* bytes = static_cast<const char*>(tarvMemLock(block))) {
        // The block is zero-filled past the text; never read beyond its size.
        const std::uint32_t size = tarvMemSize(block);
        std::uint32_t length = 0;
        while (length < size && bytes[length] != '\0')
            ++length;
        text.text.assign(bytes, length);
        tarvMemUnlock(block);
    }
    // Freed whether or not the lock succeeded, so the caller never owns the block; after a failed
    // lock it gets an empty text rather than nothing.
    tarvMemFree(block);
    return text;
}

std::int16_t TarvhookMacroLibrary::textToMacro(char* text, std::uint16_t ids[2],
                                               std::uint16_t errorRange[2]) {
    return static_cast<std::int16_t>(TEXTTOMACRO(text, ids, errorRange, 0, 100));
}

} // namespace tarv
