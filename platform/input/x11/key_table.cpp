/*
 * Translates between X keysyms, virtual keys and keycodes. Letters and function keys are converted
 * by arithmetic, since both codes run in sequence; the other keys come from a linear search of one
 * table that serves both directions. A second table, filled at compile time, answers by keycode
 * alone and knows nothing of the current layout. The functions keep no state, and 0 stands for
 * "not found" throughout.
 */
#include "platform/input/x11/key_table.h"

#include "platform/input/virtual_keys.h"

#include <X11/keysym.h>

#include <array>

namespace tarv::x11 {

namespace {

struct Entry {
    std::uint8_t virtualKey;
    // The only keysym column that virtualKeyForKeysym() compares. XK_less therefore gives
    // VK_OEM_102, although it is also the shifted character of VK_OEM_COMMA.
    KeysymValue unshifted;
    // Read only on the way to playback; 0 leaves the second level of a key unchecked.
    KeysymValue shifted;
};

// The first entry of a virtual key is the one playback types; later ones are alternatives
// that recording also accepts.
constexpr Entry kEntries[] = {
    {VK_CANCEL, XK_Break, 0},
    {VK_BACK, XK_BackSpace, 0},
    {VK_TAB, XK_Tab, 0},
    {VK_TAB, XK_ISO_Left_Tab, 0},
    {VK_CLEAR, XK_Clear, 0},
    {VK_CLEAR, XK_KP_Begin, 0},
    {VK_RETURN, XK_Return, 0},
    {VK_RETURN, XK_KP_Enter, 0},
    {VK_SHIFT, XK_Shift_L, 0},
    {VK_SHIFT, XK_Shift_R, 0},
    {VK_CONTROL, XK_Control_L, 0},
    {VK_CONTROL, XK_Control_R, 0},
    {VK_MENU, XK_Alt_L, 0},
    {VK_MENU, XK_Alt_R, 0},
    {VK_MENU, XK_Meta_L, 0},
    {VK_MENU, XK_Meta_R, 0},
    {VK_PAUSE, XK_Pause, 0},
    {VK_CAPITAL, XK_Caps_Lock, 0},
    {VK_ESCAPE, XK_Escape, 0},
    {VK_SPACE, XK_space, 0},
    {VK_SPACE, XK_KP_Space, 0},
    {VK_PRIOR, XK_Prior, 0},
    {VK_PRIOR, XK_KP_Prior, 0},
    {VK_NEXT, XK_Next, 0},
    {VK_NEXT, XK_KP_Next, 0},
    {VK_END, XK_End, 0},
    {VK_END, XK_KP_End, 0},
    {VK_HOME, XK_Home, 0},
    {VK_HOME, XK_KP_Home, 0},
    {VK_LEFT, XK_Left, 0},
    {VK_LEFT, XK_KP_Left, 0},
    {VK_UP, XK_Up, 0},
    {VK_UP, XK_KP_Up, 0},
    {VK_RIGHT, XK_Right, 0},
    {VK_RIGHT, XK_KP_Right, 0},
    {VK_DOWN, XK_Down, 0},
    {VK_DOWN, XK_KP_Down, 0},
    {VK_SELECT, XK_Select, 0},
    {VK_PRINT, XK_Print, 0},
    {VK_EXECUTE, XK_Execute, 0},
    {VK_SNAPSHOT, XK_Sys_Req, 0},
    {VK_INSERT, XK_Insert, 0},
    {VK_INSERT, XK_KP_Insert, 0},
    {VK_DELETE, XK_Delete, 0},
    {VK_DELETE, XK_KP_Delete, 0},
    {VK_HELP, XK_Help, 0},
    {'0', XK_0, XK_parenright},
    {'1', XK_1, XK_exclam},
    {'2', XK_2, XK_at},
    {'3', XK_3, XK_numbersign},
    {'4', XK_4, XK_dollar},
    {'5', XK_5, XK_percent},
    {'6', XK_6, XK_asciicircum},
    {'7', XK_7, XK_ampersand},
    {'8', XK_8, XK_asterisk},
    {'9', XK_9, XK_parenleft},
    {VK_LWIN, XK_Super_L, 0},
    {VK_RWIN, XK_Super_R, 0},
    {VK_APPS, XK_Menu, 0},
    {VK_NUMPAD0, XK_KP_0, 0},
    {VK_NUMPAD0 + 1, XK_KP_1, 0},
    {VK_NUMPAD0 + 2, XK_KP_2, 0},
    {VK_NUMPAD0 + 3, XK_KP_3, 0},
    {VK_NUMPAD0 + 4, XK_KP_4, 0},
    {VK_NUMPAD0 + 5, XK_KP_5, 0},
    {VK_NUMPAD0 + 6, XK_KP_6, 0},
    {VK_NUMPAD0 + 7, XK_KP_7, 0},
    {VK_NUMPAD0 + 8, XK_KP_8, 0},
    {VK_NUMPAD0 + 9, XK_KP_9, 0},
    {VK_MULTIPLY, XK_KP_Multiply, 0},
    {VK_ADD, XK_KP_Add, 0},
    {VK_SEPARATOR, XK_KP_Separator, 0},
    {VK_SUBTRACT, XK_KP_Subtract, 0},
    {VK_DECIMAL, XK_KP_Decimal, 0},
    {VK_DIVIDE, XK_KP_Divide, 0},
    {VK_NUMLOCK, XK_Num_Lock, 0},
    {VK_SCROLL, XK_Scroll_Lock, 0},
    {VK_RMENU, XK_ISO_Level3_Shift, 0},
    {VK_OEM_1, XK_semicolon, XK_colon},
    {VK_OEM_PLUS, XK_equal, XK_plus},
    {VK_OEM_COMMA, XK_comma, XK_less},
    {VK_OEM_MINUS, XK_minus, XK_underscore},
    {VK_OEM_PERIOD, XK_period, XK_greater},
    {VK_OEM_2, XK_slash, XK_question},
    {VK_OEM_3, XK_grave, XK_asciitilde},
    {VK_OEM_4, XK_bracketleft, XK_braceleft},
    {VK_OEM_5, XK_backslash, XK_bar},
    {VK_OEM_6, XK_bracketright, XK_braceright},
    {VK_OEM_7, XK_apostrophe, XK_quotedbl},
    {VK_OEM_102, XK_less, XK_greater},
};

// Virtual keys of the US typing area by evdev keycode, 8 to 97.
constexpr std::array<std::uint8_t, 90> kPositions = [] {
    // Positions that are not set below, such as 22, 23 and 50, stay 0 and count as having no
    // virtual key.
    std::array<std::uint8_t, 90> table{};
    // Index 0 is keycode 8. The table is built in a constant expression, so a keycode outside 8 to
    // 97 here would fail to compile.
    auto set = [&table](int keycode, std::uint8_t vk) { table[static_cast<std::size_t>(keycode - 8)] = vk; };
    // The zero comes last, as on the keyboard: keycode 10 gets '1' and keycode 19 gets '0'.
    const char* digits = "1234567890";
    for (int i = 0; i < 10; ++i)
        set(10 + i, static_cast<std::uint8_t>(digits[i]));
    set(20, VK_OEM_MINUS);
    set(21, VK_OEM_PLUS);
    // Keycodes 24 (Q) to 33 (P); the two brackets follow directly at 34 and 35.
    const char* top = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i)
        set(24 + i, static_cast<std::uint8_t>(top[i]));
    set(34, VK_OEM_4);
    set(35, VK_OEM_6);
    // Keycodes 38 (A) to 46 (L).
    const char* middle = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i)
        set(38 + i, static_cast<std::uint8_t>(middle[i]));
    set(47, VK_OEM_1);
    set(48, VK_OEM_7);
    set(49, VK_OEM_3);
    set(51, VK_OEM_5);
    // Keycodes 52 (Z) to 58 (M).
    const char* bottom = "ZXCVBNM";
    for (int i = 0; i < 7; ++i)
        set(52 + i, static_cast<std::uint8_t>(bottom[i]));
    set(59, VK_OEM_COMMA);
    set(60, VK_OEM_PERIOD);
    set(61, VK_OEM_2);
    set(94, VK_OEM_102);
    return table;
}();

} // namespace

// NoSymbol (0) falls through to 0, because no table row has an empty unshifted column.
std::uint8_t virtualKeyForKeysym(KeysymValue keysym) {
    // Both cases of a letter give the same virtual key, so XK_b and XK_B both become 'B'.
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<std::uint8_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<std::uint8_t>('A' + (keysym - XK_A));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<std::uint8_t>(VK_F1 + (keysym - XK_F1));
    for (const Entry& entry : kEntries) {
        if (entry.unshifted == keysym)
            return entry.virtualKey;
    }
    return 0;
}

// For letters the lower case is the unshifted half: 'B' gives XK_b and XK_B.
KeysymPair keysymsForVirtualKey(std::uint8_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return {static_cast<KeysymValue>(XK_a + (virtualKey - 'A')),
                static_cast<KeysymValue>(XK_A + (virtualKey - 'A'))};
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return {static_cast<KeysymValue>(XK_F1 + (virtualKey - VK_F1)), 0};
    // Stopping at the first row is what makes the table's order matter: VK_RETURN gives XK_Return
    // and never reaches XK_KP_Enter.
    for (const Entry& entry : kEntries) {
        if (entry.virtualKey == virtualKey)
            return {entry.unshifted, entry.shifted};
    }
    // Both halves are 0, which keycodeForTyping() takes as a key that cannot be typed.
    return {};
}

std::uint8_t virtualKeyForKeycodePosition(std::uint8_t keycode) {
    // The lower bound must be tested too, or a keycode under 8 would turn into a huge index.
    // Keycode 97 is index 89, the last one; 98 is refused.
    if (keycode < 8 || keycode - 8 >= static_cast<int>(kPositions.size()))
        return 0;
    return kPositions[static_cast<std::size_t>(keycode - 8)];
}

} // namespace tarv::x11
