// The fixed tables of the macro text language, shared by the converter and the compiler.
#pragma once

#include "platform/input/virtual_keys.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarv::text {

// Keyword codes: the position of the entry in the keyword table, by which the compiler dispatches.
enum Keyword : std::uint8_t {
    KwBackspace = 0,
    KwUp,
    KwDown,
    KwLeft,
    KwRight,
    KwInsert,
    KwHome,
    KwDelete,
    KwPageUp,
    KwPageDown,
    KwEnd,
    KwTab,
    KwEscape,
    KwEnter,
    KwSpace,
    KwNumLock,
    KwCapsLock,
    KwScrollLock,
    KwMouseMove,
    KwLbuttonUp,
    KwRbuttonUp,
    KwMbuttonUp,
    KwLbuttonDown,
    KwRbuttonDown,
    KwMbuttonDown,
    KwLclick,
    KwRclick,
    KwMclick,
    KwAltUp,
    KwAltDown,
    KwControlUp,
    KwControlDown,
    KwShiftUp,
    KwShiftDown,
    KwEndMacro,
    KwPause,
    KwInterval,
    KwError,
    KwF,
    KwExecute,
    KwTime,
    KwRunMacro,
    KwDesktop,
    KwDde,
    KwUserPause,
    KwAltGrUp,
    KwAltGrDown,
    KeywordCount
};

inline constexpr std::size_t kLongestKeyword = 12;

std::string_view keywordText(Keyword keyword);
// Case-insensitive; keywords longer than the longest entry match nothing.
std::optional<Keyword> findKeyword(std::string_view keyword);

// The keyword table is read both ways: a keyword's virtual key or mouse record code, and the
// keyword that writes one.
// Virtual key of the named keys (codes 0 to 17 and _UserPause), 0 for other codes.
std::uint8_t namedKeyVirtualKey(Keyword keyword);
// The named key written for a virtual key.
std::optional<Keyword> virtualKeyKeyword(std::uint8_t virtualKey);
// The mouse record code of the seven mouse keywords, 0 for other codes.
std::uint16_t mouseKeywordMessage(Keyword keyword);
// The keyword written for a mouse record code.
std::optional<Keyword> mouseMessageKeyword(std::uint16_t message);

struct CharacterKey {
    std::uint8_t virtualKey;
    bool shifted;
};

// The row of the character table that types c, with or without Shift.
std::optional<CharacterKey> characterKey(char c);
// The unshifted character of a main-keyboard key of the table, 0 if the key has none.
char unshiftedCharacter(std::uint8_t virtualKey);
// The shifted partner of an unshifted table character; other characters come back unchanged.
char shiftedCharacter(char c);
// Characters of VK_NUMPAD0 to VK_DIVIDE.
char keypadCharacter(std::uint8_t virtualKey);

} // namespace tarv::text
