// Key records played through the user's keymap: what each layout types from them.
#include "platform/input/xkb/keymap_lookup.h"

#include "platform/input/virtual_keys.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <vector>

namespace tarv::test {

using namespace tarv::xkb;
namespace {

constexpr std::uint8_t kAltGrScan = 100; // the right Alt key, where layouts put AltGr
constexpr std::uint8_t kShiftScan = 42;

struct Record {
    std::uint8_t vk;
    std::uint8_t scan;
    bool down;
};

std::vector<Record> tap(std::uint8_t vk, std::uint8_t scan) {
    return {{vk, scan, true}, {vk, scan, false}};
}

// Holds the key around the records.
std::vector<Record> holding(std::uint8_t vk, std::uint8_t scan, std::vector<Record> inner) {
    inner.insert(inner.begin(), Record{vk, scan, true});
    inner.push_back(Record{vk, scan, false});
    return inner;
}

std::vector<Record> join(std::initializer_list<std::vector<Record>> parts) {
    std::vector<Record> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::unique_ptr<Keymap> keymapOf(const std::string& layout, const std::string& variant = "") {
    auto keymap = Keymap::fromNames({layout, variant, ""});
    EXPECT_TRUE(keymap.ok()) << layout;
    return keymap ? std::move(*keymap) : nullptr;
}

// Plays the records as an injector does (modifier keys pressed, a key's own modifiers in
// place of the played ones while it goes down) and returns the text the keys type.
std::string typed(const Keymap& keymap, const std::vector<Record>& records) {
    KeyboardState keyboard(keymap);
    std::map<std::uint8_t, std::uint32_t> downOn;
    std::string text;
    for (const Record& record : records) {
        if (!record.down) {
            if (auto it = downOn.find(record.vk); it != downOn.end()) {
                keyboard.release(it->second);
                downOn.erase(it);
            }
            continue;
        }
        std::optional<KeyChoice> choice = keymap.keyFor(record.vk, record.scan, keyboard.state());
        if (!choice)
            continue;
        xkb_state* typing = keyboard.state();
        xkb_state* own = nullptr;
        if (choice->modifiers) {
            KeyboardState::Serialized now = keyboard.serialized();
            own = xkb_state_new(keymap.keymap());
            xkb_state_update_mask(own, *choice->modifiers, 0, now.locked, 0, 0, now.group);
            typing = own;
        }
        char utf8[16] = {};
        xkb_state_key_get_utf8(typing, choice->keycode + 8, utf8, sizeof utf8);
        text += utf8;
        if (own)
            xkb_state_unref(own);
        keyboard.press(choice->keycode);
        downOn[record.vk] = choice->keycode;
    }
    return text;
}

// "Hello @1" as the macro language compiles it: no scan codes, Shift as a held key.
std::vector<Record> compiledHello() {
    return join({holding(VK_SHIFT, 0, tap('H', 0)), tap('E', 0), tap('L', 0), tap('L', 0), tap('O', 0),
                 tap(VK_SPACE, 0), holding(VK_SHIFT, 0, tap('2', 0)), tap('1', 0)});
}

TEST(KeymapLookup, EachLayoutTypesWhatWasRecordedUnderIt) {
    struct Case {
        const char* layout;
        const char* variant;
        std::vector<Record> records;
        const char* text;
    };
    const Case cases[] = {
        {"us", "", holding(VK_SHIFT, kShiftScan, tap('2', 3)), "@"},
        {"us", "", join({tap('Z', 44), tap(VK_OEM_1, 39)}), "z;"},
        // AltGr, and Shift with AltGr, on the recorded keys.
        {"de", "", holding(VK_RMENU, kAltGrScan, join({tap('Q', 16), tap('E', 18)})), "@€"},
        {"de", "", join({tap(VK_OEM_7, 40), tap(VK_OEM_3, 39), tap(VK_OEM_4, 26), tap(VK_OEM_MINUS, 12)}),
         "äöüß"},
        {"de", "", holding(VK_SHIFT, kShiftScan, join({tap('Z', 21), tap(VK_OEM_7, 40)})), "ZÄ"},
        {"de", "", holding(VK_SHIFT, kShiftScan, holding(VK_RMENU, kAltGrScan, tap('Z', 21))), "¥"},
        {"fr", "", join({tap('2', 3), tap('7', 8), tap('0', 11), tap('9', 10)}), "éèàç"},
        {"fr", "", holding(VK_RMENU, kAltGrScan, join({tap('0', 11), tap('E', 18)})), "@€"},
        {"cz", "", join({tap('2', 3), tap('3', 4), tap('4', 5), tap('5', 6)}), "ěščř"},
        {"cz", "", holding(VK_RMENU, kAltGrScan, tap('V', 47)), "@"},
        {"us", "dvorak", join({tap('A', 30), tap(VK_OEM_COMMA, 17), tap('O', 31)}), "a,o"},
        // The macro language's AltGr: no scan codes, the keys at their US places.
        {"de", "", holding(VK_RMENU, 0, join({tap('Q', 0), tap('E', 0)})), "@€"},
        {"cz", "", holding(VK_RMENU, 0, tap('V', 0)), "@"},
    };
    for (const Case& c : cases) {
        auto keymap = keymapOf(c.layout, c.variant);
        ASSERT_TRUE(keymap);
        EXPECT_EQ(typed(*keymap, c.records), c.text) << c.layout << " " << c.variant;
    }
}

TEST(KeymapLookup, OtherLayoutsTypeTheUsCharactersOfCompiledAndMovedKeys) {
    struct Case {
        const char* layout;
        const char* variant;
        std::vector<Record> records;
        const char* text;
    };
    const Case cases[] = {
        {"us", "", compiledHello(), "Hello @1"},
        {"de", "", compiledHello(), "Hello @1"},
        {"fr", "", compiledHello(), "Hello @1"},
        {"cz", "", compiledHello(), "Hello @1"},
        {"us", "dvorak", compiledHello(), "Hello @1"},
        // Recorded under us; the layout moved the keys. A key whose characters have no US
        // virtual key (ö) and the French digit row keep the key that was pressed, as on X11.
        {"de", "", join({tap('Z', 44), tap('Y', 21), tap(VK_OEM_1, 39)}), "zyö"},
        {"us", "dvorak", join({tap('S', 31), tap(VK_OEM_MINUS, 12)}), "s-"},
        {"fr", "", join({tap('A', 30), tap('Q', 16), tap('1', 2)}), "aq&"},
    };
    for (const Case& c : cases) {
        auto keymap = keymapOf(c.layout, c.variant);
        ASSERT_TRUE(keymap);
        EXPECT_EQ(typed(*keymap, c.records), c.text) << c.layout << " " << c.variant;
    }
}

TEST(KeymapLookup, KeysWithoutCharactersKeepTheModifiersThatArePlayed) {
    auto keymap = keymapOf("de");
    ASSERT_TRUE(keymap);
    KeyboardState keyboard(*keymap);
    auto shift = keymap->keyFor(VK_SHIFT, 0, keyboard.state());
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->keycode, kShiftScan);
    EXPECT_TRUE(keyboard.press(shift->keycode));
    EXPECT_EQ(keyboard.serialized().depressed, keymap->shiftMask());

    auto tab = keymap->keyFor(VK_TAB, 0, keyboard.state());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->keycode, 15u);
    EXPECT_FALSE(tab->modifiers) << "Shift+Tab stays Shift+Tab";

    // Ctrl+C where the played Shift is dropped for the lower-case letter and Ctrl stays.
    auto control = keymap->keyFor(VK_CONTROL, 0, keyboard.state());
    ASSERT_TRUE(control);
    keyboard.release(shift->keycode);
    keyboard.press(control->keycode);
    const xkb_mod_index_t ctrl = xkb_keymap_mod_get_index(keymap->keymap(), XKB_MOD_NAME_CTRL);
    auto c = keymap->keyFor('C', 0, keyboard.state());
    ASSERT_TRUE(c && c->modifiers);
    EXPECT_EQ(c->keycode, 46u);
    EXPECT_EQ(*c->modifiers, 1u << ctrl);
}

TEST(KeymapLookup, TheCompositorsTextGivesTheSameKeymap) {
    auto names = keymapOf("fr");
    ASSERT_TRUE(names);
    std::string text = names->text();
    ASSERT_FALSE(text.empty());
    text.push_back('\0'); // as wl_keyboard.keymap hands it over
    auto fromText = Keymap::fromText(text);
    ASSERT_TRUE(fromText.ok());
    EXPECT_EQ(typed(**fromText, compiledHello()), "Hello @1");
    EXPECT_NE((*fromText)->levelThreeMask(), 0u);

    EXPECT_TRUE((*fromText)->isKeyboardLayout());

    // A keymap of the three keys a typing program uploaded is not the user's layout.
    const char* fewKeys = R"keymap(xkb_keymap {
        xkb_keycodes "(unnamed)" { minimum = 8; maximum = 11; <K1> = 9; <K2> = 10; <K3> = 11; };
        xkb_types "(unnamed)" { include "complete" };
        xkb_compatibility "(unnamed)" { include "complete" };
        xkb_symbols "(unnamed)" { key <K1> {[ H ]}; key <K2> {[ i ]}; key <K3> {[ exclam ]}; };
    };)keymap";
    auto typed = Keymap::fromText(fewKeys);
    ASSERT_TRUE(typed.ok());
    EXPECT_FALSE((*typed)->isKeyboardLayout());

    EXPECT_FALSE(Keymap::fromText("xkb_keymap { nonsense").ok());
    EXPECT_FALSE(Keymap::fromNames({"no-such-layout", "", ""}).ok());
}

} // namespace
} // namespace tarv::test
