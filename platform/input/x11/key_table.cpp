#include "platform/input/x11/key_table.h"

#include <X11/keysym.h>

#include <array>

namespace tarv::x11 {

namespace {

struct Entry {
    std::uint8_t virtualKey;
    KeysymValue unshifted;
    KeysymValue shifted;
};

// The first entry of a virtual key is the one playback types; later ones are alternatives
// that recording also accepts.
constexpr Entry kEntries[] = {
    {0x03, XK_Break, 0},
    {0x08, XK_BackSpace, 0},
    {0x09, XK_Tab, 0},
    {0x09, XK_ISO_Left_Tab, 0},
    {0x0C, XK_Clear, 0},
    {0x0C, XK_KP_Begin, 0},
    {0x0D, XK_Return, 0},
    {0x0D, XK_KP_Enter, 0},
    {0x10, XK_Shift_L, 0},
    {0x10, XK_Shift_R, 0},
    {0x11, XK_Control_L, 0},
    {0x11, XK_Control_R, 0},
    {0x12, XK_Alt_L, 0},
    {0x12, XK_Alt_R, 0},
    {0x12, XK_Meta_L, 0},
    {0x12, XK_Meta_R, 0},
    {0x13, XK_Pause, 0},
    {0x14, XK_Caps_Lock, 0},
    {0x1B, XK_Escape, 0},
    {0x20, XK_space, 0},
    {0x20, XK_KP_Space, 0},
    {0x21, XK_Prior, 0},
    {0x21, XK_KP_Prior, 0},
    {0x22, XK_Next, 0},
    {0x22, XK_KP_Next, 0},
    {0x23, XK_End, 0},
    {0x23, XK_KP_End, 0},
    {0x24, XK_Home, 0},
    {0x24, XK_KP_Home, 0},
    {0x25, XK_Left, 0},
    {0x25, XK_KP_Left, 0},
    {0x26, XK_Up, 0},
    {0x26, XK_KP_Up, 0},
    {0x27, XK_Right, 0},
    {0x27, XK_KP_Right, 0},
    {0x28, XK_Down, 0},
    {0x28, XK_KP_Down, 0},
    {0x29, XK_Select, 0},
    {0x2A, XK_Print, 0},
    {0x2B, XK_Execute, 0},
    {0x2C, XK_Sys_Req, 0},
    {0x2D, XK_Insert, 0},
    {0x2D, XK_KP_Insert, 0},
    {0x2E, XK_Delete, 0},
    {0x2E, XK_KP_Delete, 0},
    {0x2F, XK_Help, 0},
    {0x30, XK_0, XK_parenright},
    {0x31, XK_1, XK_exclam},
    {0x32, XK_2, XK_at},
    {0x33, XK_3, XK_numbersign},
    {0x34, XK_4, XK_dollar},
    {0x35, XK_5, XK_percent},
    {0x36, XK_6, XK_asciicircum},
    {0x37, XK_7, XK_ampersand},
    {0x38, XK_8, XK_asterisk},
    {0x39, XK_9, XK_parenleft},
    {0x5B, XK_Super_L, 0},
    {0x5C, XK_Super_R, 0},
    {0x5D, XK_Menu, 0},
    {0x60, XK_KP_0, 0},
    {0x61, XK_KP_1, 0},
    {0x62, XK_KP_2, 0},
    {0x63, XK_KP_3, 0},
    {0x64, XK_KP_4, 0},
    {0x65, XK_KP_5, 0},
    {0x66, XK_KP_6, 0},
    {0x67, XK_KP_7, 0},
    {0x68, XK_KP_8, 0},
    {0x69, XK_KP_9, 0},
    {0x6A, XK_KP_Multiply, 0},
    {0x6B, XK_KP_Add, 0},
    {0x6C, XK_KP_Separator, 0},
    {0x6D, XK_KP_Subtract, 0},
    {0x6E, XK_KP_Decimal, 0},
    {0x6F, XK_KP_Divide, 0},
    {0x90, XK_Num_Lock, 0},
    {0x91, XK_Scroll_Lock, 0},
    {0xBA, XK_semicolon, XK_colon},
    {0xBB, XK_equal, XK_plus},
    {0xBC, XK_comma, XK_less},
    {0xBD, XK_minus, XK_underscore},
    {0xBE, XK_period, XK_greater},
    {0xBF, XK_slash, XK_question},
    {0xC0, XK_grave, XK_asciitilde},
    {0xDB, XK_bracketleft, XK_braceleft},
    {0xDC, XK_backslash, XK_bar},
    {0xDD, XK_bracketright, XK_braceright},
    {0xDE, XK_apostrophe, XK_quotedbl},
    {0xE2, XK_less, XK_greater},
};

// Virtual keys of the US typing area by evdev keycode, 8 to 97.
constexpr std::array<std::uint8_t, 90> kPositions = [] {
    std::array<std::uint8_t, 90> table{};
    auto set = [&table](int keycode, std::uint8_t vk) { table[static_cast<std::size_t>(keycode - 8)] = vk; };
    const char* digits = "1234567890";
    for (int i = 0; i < 10; ++i)
        set(10 + i, static_cast<std::uint8_t>(digits[i]));
    set(20, 0xBD);
    set(21, 0xBB);
    const char* top = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i)
        set(24 + i, static_cast<std::uint8_t>(top[i]));
    set(34, 0xDB);
    set(35, 0xDD);
    const char* middle = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i)
        set(38 + i, static_cast<std::uint8_t>(middle[i]));
    set(47, 0xBA);
    set(48, 0xDE);
    set(49, 0xC0);
    set(51, 0xDC);
    const char* bottom = "ZXCVBNM";
    for (int i = 0; i < 7; ++i)
        set(52 + i, static_cast<std::uint8_t>(bottom[i]));
    set(59, 0xBC);
    set(60, 0xBE);
    set(61, 0xBF);
    set(94, 0xE2);
    return table;
}();

} // namespace

std::uint8_t virtualKeyForKeysym(KeysymValue keysym) {
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<std::uint8_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<std::uint8_t>('A' + (keysym - XK_A));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<std::uint8_t>(0x70 + (keysym - XK_F1));
    for (const Entry& entry : kEntries) {
        if (entry.unshifted == keysym)
            return entry.virtualKey;
    }
    return 0;
}

KeysymPair keysymsForVirtualKey(std::uint8_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return {static_cast<KeysymValue>(XK_a + (virtualKey - 'A')),
                static_cast<KeysymValue>(XK_A + (virtualKey - 'A'))};
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return {static_cast<KeysymValue>(XK_F1 + (virtualKey - 0x70)), 0};
    for (const Entry& entry : kEntries) {
        if (entry.virtualKey == virtualKey)
            return {entry.unshifted, entry.shifted};
    }
    return {};
}

std::uint8_t virtualKeyForKeycodePosition(std::uint8_t keycode) {
    if (keycode < 8 || keycode - 8 >= static_cast<int>(kPositions.size()))
        return 0;
    return kPositions[static_cast<std::size_t>(keycode - 8)];
}

} // namespace tarv::x11
