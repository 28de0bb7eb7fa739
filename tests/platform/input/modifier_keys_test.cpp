// The Shift and AltGr keys that go down or up around a key for its level, in the user's layout.
#include "platform/input/xkb/modifier_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarv::test {

using namespace tarv::xkb;
namespace {

// evdev keycodes.
constexpr std::uint32_t kLeftShift = 42;
constexpr std::uint32_t kRightShift = 54;
constexpr std::uint32_t kLeftControl = 29;
constexpr std::uint32_t kRightAlt = 100;
constexpr std::uint32_t kLevelThreeKey = 84; // <LVL3>, which no PC keyboard sends

// Gives null when the layout cannot be loaded, so callers assert the pointer before using it.
std::unique_ptr<Keymap> keymapOf(const std::string& layout) {
    Result<std::unique_ptr<Keymap>> keymap = Keymap::fromNames({layout, "", ""});
    return keymap ? std::move(*keymap) : nullptr;
}

// The finder compares the modifiers a level wants with those that are down and names the
// difference. For "de" with AltGr wanted and the left Shift held, it presses 100 and releases 42.
// Control belongs to neither modifier and stays as it is, and both Shift keys must be released
// when no Shift is wanted.
TEST(ModifierKeys, ShiftAndAltGrGoDownOrUpAsTheLevelWantsAndNothingElseMoves) {
    // Bit flags, so that Shift | LevelThree (3) asks for both.
    enum Wants { Nothing = 0, Shift = 1, LevelThree = 2 };
    struct Case {
        const char* layout;
        int wanted;
        std::vector<std::uint32_t> down;
        ModifierKeys expected;
    } cases[] = {
        {"us", Shift, {}, {{kLeftShift}, {}}},
        {"us", Shift, {kRightShift}, {}},
        {"us", Nothing, {kLeftShift}, {{}, {kLeftShift}}},
        {"us", Nothing, {kLeftShift, kRightShift}, {{}, {kLeftShift, kRightShift}}},
        {"us", Nothing, {kLeftControl}, {}},
        {"us", Shift, {kLeftControl}, {{kLeftShift}, {}}},
        {"de", LevelThree, {}, {{kRightAlt}, {}}},
        {"de", Shift | LevelThree, {}, {{kLeftShift, kRightAlt}, {}}},
        {"de", LevelThree, {kLeftShift}, {{kRightAlt}, {kLeftShift}}},
        {"de", Shift | LevelThree, {kLeftShift}, {{kRightAlt}, {}}},
        {"de", Nothing, {kRightAlt}, {{}, {kRightAlt}}},
        {"de", LevelThree, {kRightAlt}, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Keymap> keymap = keymapOf(c.layout);
        ASSERT_TRUE(keymap) << c.layout;
        // With an empty mask the wanted modifiers would shrink to none and the case would pass or
        // fail for the wrong reason.
        ASSERT_NE(keymap->shiftMask(), 0u);
        ASSERT_NE(keymap->levelThreeMask(), 0u) << c.layout;
        ModifierKeyFinder finder(*keymap);
        KeyboardState state(*keymap);
        // The keyboard state has to hold the same keys as the list handed to the finder: one tells
        // which modifiers are active, the other which keys can be released.
        for (std::uint32_t keycode : c.down)
            state.press(keycode);
        // The bits of a modifier belong to the keymap, so the flags of the table are translated
        // for each layout.
        const ModifierMask wanted = ((c.wanted & Shift) ? keymap->shiftMask() : 0) |
                                    ((c.wanted & LevelThree) ? keymap->levelThreeMask() : 0);
        const ModifierKeys keys = finder.around(wanted, state, c.down);
        EXPECT_EQ(keys.press, c.expected.press)
            << c.layout << " wants " << c.wanted << ", " << c.down.size() << " down";
        EXPECT_EQ(keys.release, c.expected.release)
            << c.layout << " wants " << c.wanted << ", " << c.down.size() << " down";
    }
}

// A key counts as the usual one only if it carries the modifier in this layout. The right Alt does
// in "de"; in "us" it does not, so the finder falls back to key 84.
TEST(ModifierKeys, TheUsualKeyOfAModifierWhereTheLayoutHasItSoElseTheFirst) {
    std::unique_ptr<Keymap> german = keymapOf("de");
    std::unique_ptr<Keymap> american = keymapOf("us");
    ASSERT_TRUE(german && american);
    ModifierKeyFinder inGerman(*german);
    ModifierKeyFinder inAmerican(*american);
    EXPECT_EQ(inGerman.keyOfModifier(german->shiftMask()), kLeftShift);
    EXPECT_EQ(inGerman.keyOfModifier(german->levelThreeMask()), kRightAlt) << "AltGr, not the hidden <LVL3>";
    EXPECT_EQ(inAmerican.keyOfModifier(american->levelThreeMask()), kLevelThreeKey)
        << "the right Alt is Alt here";
    EXPECT_EQ(inAmerican.modifiersOfKey(kRightAlt) & american->levelThreeMask(), 0u);
    // No modifier asked for gives key 0, meaning no key.
    EXPECT_EQ(inAmerican.keyOfModifier(0), 0u);
}

} // namespace
} // namespace tarv::test
