// The recorder library's calls that the macro manager and the editor make, behind an interface
// so that tests can answer them or count them.
#pragma once

#include "recorder/tarvhook.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarv {

struct MacroText {
    std::string text;
    // The library could not give the whole text.
    bool cutShort = false;
};

class MacroLibrary {
  public:
    virtual ~MacroLibrary();

    // RECORDER with a request block.
    virtual RecorderStatus recorder(std::uint16_t command, RecorderRequest& request) = 0;
    // FREEMACRO.
    virtual void freeMacro(std::uint16_t client, std::uint16_t macro) = 0;
    // MACROTOTEXT, its block already read and freed; nothing when no text could be made.
    virtual std::optional<MacroText> macroToText(std::uint16_t client, std::uint16_t macro,
                                                 std::uint32_t timeThreshold, std::uint16_t lineWidth) = 0;
    // TEXTTOMACRO on text, a NUL-terminated buffer that the library may write into. ids and
    // errorRange as the export takes them; the result taken as signed.
    virtual std::int16_t textToMacro(char* text, std::uint16_t ids[2], std::uint16_t errorRange[2]) = 0;
};

// The real library.
class TarvhookMacroLibrary final : public MacroLibrary {
  public:
    RecorderStatus recorder(std::uint16_t command, RecorderRequest& request) override;
    void freeMacro(std::uint16_t client, std::uint16_t macro) override;
    std::optional<MacroText> macroToText(std::uint16_t client, std::uint16_t macro,
                                         std::uint32_t timeThreshold, std::uint16_t lineWidth) override;
    std::int16_t textToMacro(char* text, std::uint16_t ids[2], std::uint16_t errorRange[2]) override;
};

} // namespace tarv
