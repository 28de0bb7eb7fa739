/*
 * Maps the words and characters of the macro text language to virtual keys and mouse messages, and
 * back. One keyword table, indexed by Keyword, is the source for both directions: its reverse
 * tables are computed from it at compile time, so they cannot disagree with it. Punctuation,
 * digits and the keypad have small tables of their own. All data is constant, so the look-ups
 * share no changing state and may be called in any order.
 */
#include "recorder/text/language_tables.h"

#include "platform/core/ascii.h"
#include "platform/input/input_messages.h"

#include <array>

namespace tarv::text {

namespace {

struct KeywordEntry {
    // Points at a string literal, so views handed out by keywordText stay valid for the whole run.
    std::string_view text;
    // What the keyword stands for in a macro record: a key, a mouse record, or neither.
    std::uint8_t virtualKey = 0;
    std::uint16_t message = 0;
};

// Positions are Keyword values, so a new entry must go at the same place here and in the enum.
// Entries with text alone, such as "_Lclick" or "_shiftDown", yield 0 from both the key and the
// message look-up.
constexpr std::array<KeywordEntry, KeywordCount> kKeywords{{
    {"_backspace", VK_BACK},
    {"_up", VK_UP},
    {"_down", VK_DOWN},
    {"_left", VK_LEFT},
    {"_right", VK_RIGHT},
    {"_insert", VK_INSERT},
    {"_home", VK_HOME},
    {"_delete", VK_DELETE},
    {"_pageUp", VK_PRIOR},
    {"_pageDown", VK_NEXT},
    {"_end", VK_END},
    {"_tab", VK_TAB},
    {"_escape", VK_ESCAPE},
    {"_enter", VK_RETURN},
    {"_space", VK_SPACE},
    {"_numLock", VK_NUMLOCK},
    {"_capsLock", VK_CAPITAL},
    {"_scrollLock", VK_SCROLL},
    {"_mouseMove", 0, WM_MOUSEMOVE},
    {"_LbuttonUp", 0, WM_LBUTTONUP},
    {"_RbuttonUp", 0, WM_RBUTTONUP},
    {"_MbuttonUp", 0, WM_MBUTTONUP},
    {"_LbuttonDown", 0, WM_LBUTTONDOWN},
    {"_RbuttonDown", 0, WM_RBUTTONDOWN},
    {"_MbuttonDown", 0, WM_MBUTTONDOWN},
    {"_Lclick"},
    {"_Rclick"},
    {"_Mclick"},
    {"_altUp"},
    {"_altDown"},
    {"_controlUp"},
    {"_controlDown"},
    {"_shiftUp"},
    {"_shiftDown"},
    {"_endMacro"},
    {"_pause"},
    {"_interval"},
    {"_error"},
    {"_F"},
    {"_execute"},
    {"_time"},
    {"_runMacro"},
    {"_desktop"},
    {"_dde"},
    {"_UserPause", VK_PAUSE},
    {"_altGrUp"},
    {"_altGrDown"},
}};

// Relies on the order of the table: the plain keys come first, up to "_scrollLock", and
// "_UserPause" is the one key further down.
constexpr bool isNamedKey(Keyword keyword) {
    return keyword <= KwScrollLock || keyword == KwUserPause;
}

// The keyword table read the other way, built from it when the library is compiled: a record is
// converted with one look-up instead of a search.
constexpr std::array<Keyword, 256> kNamedKeyOfVirtualKey = [] {
    std::array<Keyword, 256> table{};
    // KeywordCount marks "no keyword". The zeros from the initializer would not do, since 0 is
    // itself a keyword, "_backspace".
    table.fill(KeywordCount);
    for (std::size_t code = 0; code < kKeywords.size(); ++code) {
        auto keyword = static_cast<Keyword>(code);
        // Without this test every entry lacking a key would write itself into slot 0.
        if (isNamedKey(keyword))
            table[kKeywords[code].virtualKey] = keyword;
    }
    return table;
}();

constexpr std::uint16_t kFirstMouseMessage = WM_MOUSEMOVE;
// Covers the range from mouse move to middle double-click. Double-click messages have no keyword,
// so their slots keep the KeywordCount mark.
constexpr std::array<Keyword, WM_MBUTTONDBLCLK - kFirstMouseMessage + 1> kMouseKeywordOfMessage = [] {
    std::array<Keyword, WM_MBUTTONDBLCLK - kFirstMouseMessage + 1> table{};
    table.fill(KeywordCount);
    for (std::size_t code = 0; code < kKeywords.size(); ++code) {
        // A message of 0 means none; subtracting the first mouse message from it would give an
        // index outside the table.
        if (kKeywords[code].message != 0)
            table[kKeywords[code].message - kFirstMouseMessage] = static_cast<Keyword>(code);
    }
    return table;
}();

// One key with the characters it types without and with Shift.
struct TableRow {
    std::uint8_t virtualKey;
    char unshifted;
    char shifted;
};

// Digits are their own virtual keys.
constexpr std::array<TableRow, 21> kCharacterTable{{
    {VK_OEM_3, '`', '~'},    {'1', '1', '!'},          {'2', '2', '@'},           {'3', '3', '#'},
    {'4', '4', '$'},         {'5', '5', '%'},          {'6', '6', '^'},           {'7', '7', '&'},
    {'8', '8', '*'},         {'9', '9', '('},          {'0', '0', ')'},           {VK_OEM_MINUS, '-', '_'},
    {VK_OEM_PLUS, '=', '+'}, {VK_OEM_4, '[', '{'},     {VK_OEM_6, ']', '}'},      {VK_OEM_1, ';', ':'},
    {VK_OEM_7, '\'', '"'},   {VK_OEM_COMMA, ',', '<'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_5, '\\', '|'},
}};

// Position is the distance from VK_NUMPAD0: VK_NUMPAD0 + 11 gives '+', and + 15, the last, gives
// '/'.
constexpr std::string_view kKeypad = "0123456789*+?-./";

} // namespace

// The keyword is used as an index unchecked, so it must be below KeywordCount.
std::string_view keywordText(Keyword keyword) {
    return kKeywords[keyword].text;
}

// Letter case is ignored, so "_PAGEUP" finds "_pageUp". The result is optional because 0 is a
// valid keyword.
std::optional<Keyword> findKeyword(std::string_view keyword) {
    if (keyword.size() > kLongestKeyword)
        return std::nullopt;
    for (std::size_t code = 0; code < kKeywords.size(); ++code) {
        if (equalsIgnoringCase(kKeywords[code].text, keyword))
            return static_cast<Keyword>(code);
    }
    return std::nullopt;
}

std::uint8_t namedKeyVirtualKey(Keyword keyword) {
    return isNamedKey(keyword) ? kKeywords[keyword].virtualKey : 0;
}

// An 8-bit key cannot exceed the 256 slots, so no range check is needed.
std::optional<Keyword> virtualKeyKeyword(std::uint8_t virtualKey) {
    Keyword keyword = kNamedKeyOfVirtualKey[virtualKey];
    return keyword == KeywordCount ? std::nullopt : std::optional(keyword);
}

std::uint16_t mouseKeywordMessage(Keyword keyword) {
    return kKeywords[keyword].message;
}

std::optional<Keyword> mouseMessageKeyword(std::uint16_t message) {
    const std::size_t index = static_cast<std::size_t>(message) - kFirstMouseMessage;
    // A message below the first one wraps round to a huge index, so the range must be checked
    // before the table is read.
    if (message < kFirstMouseMessage || index >= kMouseKeywordOfMessage.size())
        return std::nullopt;
    Keyword keyword = kMouseKeywordOfMessage[index];
    return keyword == KeywordCount ? std::nullopt : std::optional(keyword);
}

// '!' gives the '1' key with Shift, '1' the same key without. Letters and the space have no row
// and give nothing.
std::optional<CharacterKey> characterKey(char c) {
    for (const TableRow& row : kCharacterTable) {
        if (row.unshifted == c)
            return CharacterKey{row.virtualKey, false};
        if (row.shifted == c)
            return CharacterKey{row.virtualKey, true};
    }
    return std::nullopt;
}

// Returns 0 for a key without a row, letter keys included.
char unshiftedCharacter(std::uint8_t virtualKey) {
    for (const TableRow& row : kCharacterTable) {
        if (row.virtualKey == virtualKey)
            return row.unshifted;
    }
    return 0;
}

// Characters not found in the unshifted column come back unchanged: '1' becomes '!', but 'a' and
// '!' stay as they are.
char shiftedCharacter(char c) {
    for (const TableRow& row : kCharacterTable) {
        if (row.unshifted == c)
            return row.shifted;
    }
    return c;
}

char keypadCharacter(std::uint8_t virtualKey) {
    // The upper bound follows the string's length, so adding a character to kKeypad widens the
    // accepted range by itself.
    if (virtualKey < VK_NUMPAD0 || virtualKey >= VK_NUMPAD0 + kKeypad.size())
        return 0;
    return kKeypad[virtualKey - VK_NUMPAD0];
}

} // namespace tarv::text
