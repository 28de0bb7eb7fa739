// The keysym table of the X11 backend, which needs no display.
#include "platform/input/x11/key_table.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace tarv::test {

using namespace tarv::x11;
namespace {

TEST(X11KeyTable, KeysymsAndVirtualKeysMapBothWays) {
    // A row holds in both directions: the keysym gives the virtual key, and the key gives back the
    // same keysym plus its shifted one. A shifted value of 0 means the key has no separate shifted
    // keysym.
    struct Case {
        KeysymValue keysym;
        std::uint8_t vk;
        KeysymValue shifted;
    };
    const Case cases[] = {
        {XK_a, 'A', XK_A},
        {XK_z, 'Z', XK_Z},
        {XK_0, 0x30, XK_parenright},
        {XK_1, 0x31, XK_exclam},
        {XK_2, 0x32, XK_at},
        {XK_semicolon, 0xBA, XK_colon},
        {XK_apostrophe, 0xDE, XK_quotedbl},
        {XK_backslash, 0xDC, XK_bar},
        {XK_grave, 0xC0, XK_asciitilde},
        {XK_F1, 0x70, 0},
        {XK_F24, 0x87, 0},
        {XK_KP_0, 0x60, 0},
        {XK_KP_Divide, 0x6F, 0},
        {XK_Pause, 0x13, 0},
        {XK_Break, 0x03, 0},
        {XK_Shift_L, 0x10, 0},
        {XK_Control_L, 0x11, 0},
        {XK_Alt_L, 0x12, 0},
        {XK_Return, 0x0D, 0},
        {XK_Prior, 0x21, 0},
        {XK_Delete, 0x2E, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(virtualKeyForKeysym(c.keysym), c.vk);
        KeysymPair pair = keysymsForVirtualKey(c.vk);
        EXPECT_EQ(pair.unshifted, c.keysym);
        EXPECT_EQ(pair.shifted, c.shifted);
    }
    // Alternatives recording accepts, and keysyms without a key.
    EXPECT_EQ(virtualKeyForKeysym(XK_Shift_R), 0x10);
    // Several keysyms may share a virtual key, but the way back yields one: keypad Enter records
    // as 0x0D, which maps back to XK_Return. Likewise XK_A and XK_a both give 'A'.
    EXPECT_EQ(virtualKeyForKeysym(XK_KP_Enter), 0x0D);
    EXPECT_EQ(virtualKeyForKeysym(XK_A), 'A');
    // Zero is the answer for "no such key" here, and for "no keysym" in the reverse lookup below.
    EXPECT_EQ(virtualKeyForKeysym(XK_odiaeresis), 0);
    EXPECT_EQ(keysymsForVirtualKey(0xFF).unshifted, 0u);
}

TEST(X11KeyTable, KeycodePositionsFollowTheUsKeyboard) {
    // On Linux, X keycodes are the kernel's key codes plus 8, so the A key, code 30, is 38. The
    // lookup goes by position alone and takes no layout into account.
    EXPECT_EQ(virtualKeyForKeycodePosition(38), 'A');
    EXPECT_EQ(virtualKeyForKeycodePosition(52), 'Z');
    EXPECT_EQ(virtualKeyForKeycodePosition(10), '1');
    EXPECT_EQ(virtualKeyForKeycodePosition(47), 0xBA);
    EXPECT_EQ(virtualKeyForKeycodePosition(94), 0xE2);
    // X keycodes begin at 8, so 7 lies below the range and gives 0.
    EXPECT_EQ(virtualKeyForKeycodePosition(7), 0);
    EXPECT_EQ(virtualKeyForKeycodePosition(200), 0);
}

} // namespace
} // namespace tarv::test
