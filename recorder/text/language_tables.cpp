#include "recorder/text/language_tables.h"

#include "recorder/store/macro_block.h"

#include <array>

namespace tarv::text {

namespace {

struct KeywordEntry {
    std::string_view text;
    std::uint8_t virtualKey;
};

constexpr std::array<KeywordEntry, KeywordCount> kKeywords{{
    {"_backspace", 0x08}, {"_up", 0x26},         {"_down", 0x28},     {"_left", 0x25},
    {"_right", 0x27},     {"_insert", 0x2D},     {"_home", 0x24},     {"_delete", 0x2E},
    {"_pageUp", 0x21},    {"_pageDown", 0x22},   {"_end", 0x23},      {"_tab", 0x09},
    {"_escape", 0x1B},    {"_enter", 0x0D},      {"_space", 0x20},    {"_numLock", 0x90},
    {"_capsLock", 0x14},  {"_scrollLock", 0x91}, {"_mouseMove", 0},   {"_LbuttonUp", 0},
    {"_RbuttonUp", 0},    {"_MbuttonUp", 0},     {"_LbuttonDown", 0}, {"_RbuttonDown", 0},
    {"_MbuttonDown", 0},  {"_Lclick", 0},        {"_Rclick", 0},      {"_Mclick", 0},
    {"_altUp", 0},        {"_altDown", 0},       {"_controlUp", 0},   {"_controlDown", 0},
    {"_shiftUp", 0},      {"_shiftDown", 0},     {"_endMacro", 0},    {"_pause", 0},
    {"_interval", 0},     {"_error", 0},         {"_F", 0},           {"_execute", 0},
    {"_time", 0},         {"_runMacro", 0},      {"_desktop", 0},     {"_dde", 0},
    {"_UserPause", 0x13},
}};

struct TableRow {
    std::uint8_t virtualKey;
    char unshifted;
    char shifted;
};

constexpr std::array<TableRow, 21> kCharacterTable{{
    {0xC0, '`', '~'},  {0x31, '1', '!'},  {0x32, '2', '@'}, {0x33, '3', '#'}, {0x34, '4', '$'},
    {0x35, '5', '%'},  {0x36, '6', '^'},  {0x37, '7', '&'}, {0x38, '8', '*'}, {0x39, '9', '('},
    {0x30, '0', ')'},  {0xBD, '-', '_'},  {0xBB, '=', '+'}, {0xDB, '[', '{'}, {0xDD, ']', '}'},
    {0xBA, ';', ':'},  {0xDE, '\'', '"'}, {0xBC, ',', '<'}, {0xBE, '.', '>'}, {0xBF, '/', '?'},
    {0xDC, '\\', '|'},
}};

constexpr std::string_view kKeypad = "0123456789*+?-./";

constexpr char toLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

std::string_view keywordText(Keyword keyword) {
    return kKeywords[keyword].text;
}

std::optional<Keyword> findKeyword(std::string_view keyword) {
    if (keyword.size() > kLongestKeyword)
        return std::nullopt;
    for (std::size_t code = 0; code < kKeywords.size(); ++code) {
        std::string_view entry = kKeywords[code].text;
        if (entry.size() != keyword.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < entry.size() && same; ++i)
            same = toLower(entry[i]) == toLower(keyword[i]);
        if (same)
            return static_cast<Keyword>(code);
    }
    return std::nullopt;
}

std::uint8_t namedKeyVirtualKey(Keyword keyword) {
    return keyword <= KwScrollLock || keyword == KwUserPause ? kKeywords[keyword].virtualKey : 0;
}

std::uint16_t mouseKeywordMessage(Keyword keyword) {
    switch (keyword) {
    case KwMouseMove:
        return WM_MOUSEMOVE;
    case KwLbuttonUp:
        return WM_LBUTTONUP;
    case KwRbuttonUp:
        return WM_RBUTTONUP;
    case KwMbuttonUp:
        return WM_MBUTTONUP;
    case KwLbuttonDown:
        return WM_LBUTTONDOWN;
    case KwRbuttonDown:
        return WM_RBUTTONDOWN;
    case KwMbuttonDown:
        return WM_MBUTTONDOWN;
    default:
        return 0;
    }
}

std::optional<Keyword> mouseMessageKeyword(std::uint16_t message) {
    for (std::uint8_t code = KwMouseMove; code <= KwMbuttonDown; ++code) {
        if (mouseKeywordMessage(static_cast<Keyword>(code)) == message)
            return static_cast<Keyword>(code);
    }
    return std::nullopt;
}

std::optional<CharacterKey> characterKey(char c) {
    for (const TableRow& row : kCharacterTable) {
        if (row.unshifted == c)
            return CharacterKey{row.virtualKey, false};
        if (row.shifted == c)
            return CharacterKey{row.virtualKey, true};
    }
    return std::nullopt;
}

char unshiftedCharacter(std::uint8_t virtualKey) {
    for (const TableRow& row : kCharacterTable) {
        if (row.virtualKey == virtualKey)
            return row.unshifted;
    }
    return 0;
}

char shiftedCharacter(char c) {
    for (const TableRow& row : kCharacterTable) {
        if (row.unshifted == c)
            return row.shifted;
    }
    return c;
}

char keypadCharacter(std::uint8_t virtualKey) {
    if (virtualKey < VK_NUMPAD0 || virtualKey >= VK_NUMPAD0 + kKeypad.size())
        return 0;
    return kKeypad[virtualKey - VK_NUMPAD0];
}

} // namespace tarv::text
