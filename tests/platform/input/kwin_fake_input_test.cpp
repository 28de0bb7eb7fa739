/*
 * Checks how played Windows key and mouse records turn into the key, pointer and button requests
 * of KWin's fake input. FakeInputTranslation asks a KeyCodes which evdev key to use and which
 * modifiers to press or lift around it, then sends the result through FakeInputRequests. Most
 * tests put a small fixed key table and a recorder of text lines at those two ends and compare the
 * lines in order. The translation remembers what is down between records, so a test or case starts
 * with a new one. The last test leaves the translation out and asks XkbKeyCodes directly, with
 * real layouts.
 */
#include "platform/input/kwin/fake_input_translation.h"
#include "platform/input/kwin/xkb_key_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarv::kwin {
namespace {

// Evdev key codes; the expected lines below spell them out as 42 and 100.
constexpr std::uint32_t kLeftShift = 42;
constexpr std::uint32_t kRightAlt = 100;

// A French-like keymap: 'A' on the key of Q, '1' needs Shift, '2' Shift and AltGr, '3' comes
// without Shift; F1 is absent.
class TableKeys final : public KeyCodes {
  public:
    // An EvdevKey lists the key code, then the modifiers to hold for it, then the held ones to
    // lift. The scan code is noted but does not affect the answer, so a case depends on the
    // virtual key alone.
    std::optional<EvdevKey> keyFor(std::uint8_t virtualKey, std::uint8_t scanCode) override {
        asked.push_back({virtualKey, scanCode});
        switch (virtualKey) {
        case 'A':
            return EvdevKey{16, {}, {}};
        case '1':
            return EvdevKey{2, {kLeftShift}, {}};
        case '2':
            return EvdevKey{3, {kLeftShift, kRightAlt}, {}};
        case '3':
            return EvdevKey{4, {}, {kLeftShift}};
        case VK_SHIFT:
            return EvdevKey{kLeftShift, {}, {}};
        default:
            return std::nullopt;
        }
    }
    // Every look-up in the order it came, including those that found no key.
    std::vector<std::pair<int, int>> asked;
};

// Writes each request as one line so that order can be compared across kinds. Keys use press and
// release, buttons down and up, which keeps a key code from being taken for a button code.
class RecordedRequests final : public FakeInputRequests {
  public:
    void key(std::uint32_t keycode, bool pressed) override {
        lines.push_back((pressed ? "press " : "release ") + std::to_string(keycode));
    }
    void pointerTo(int x, int y) override {
        lines.push_back("to " + std::to_string(x) + "," + std::to_string(y));
    }
    void button(std::uint32_t code, bool pressed) override {
        lines.push_back((pressed ? "down " : "up ") + std::to_string(code));
    }
    std::vector<std::string> lines;
};

EventMsg key(std::uint16_t message, std::uint8_t virtualKey, std::uint8_t scanCode = 0) {
    // The virtual key is the low byte and the scan code the high one: 'A' (0x41) with scan 30
    // gives 0x1E41.
    return EventMsg{message, static_cast<std::uint16_t>(virtualKey | (scanCode << 8)), 1, 0};
}

EventMsg mouse(std::uint16_t message, int x, int y) {
    // A negative place wraps in the unsigned field, -20 becoming 65516. The case with negative
    // places expects -20 back, so the translation has to read the field as a signed 16-bit value.
    return EventMsg{message, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0};
}

// Modifiers pressed or lifted for a key stay that way until the key is released. For '3' under a
// held Shift, 42 goes up before 4 goes down and comes back after 4 is up; the macro's own Shift
// release then sends the last line.
TEST(FakeInputTranslation, EventsBecomeTheRequestsOfTheProtocol) {
    struct Case {
        const char* what;
        std::vector<EventMsg> events;
        std::vector<std::string> requests;
    } cases[] = {
        {"a key by its code in the keymap",
         {key(WM_KEYDOWN, 'A', 30), key(WM_KEYUP, 'A', 30)},
         {"press 16", "release 16"}},
        {"a key that needs Shift gets it around itself",
         {key(WM_KEYDOWN, '1'), key(WM_KEYUP, '1')},
         {"press 42", "press 2", "release 2", "release 42"}},
        {"a Shift already down is not pressed again nor let go",
         {key(WM_KEYDOWN, VK_SHIFT), key(WM_KEYDOWN, '1'), key(WM_KEYUP, '1'), key(WM_KEYUP, VK_SHIFT)},
         {"press 42", "press 2", "release 2", "release 42"}},
        {"two modifiers go in order and come off in reverse",
         {key(WM_KEYDOWN, '2'), key(WM_KEYUP, '2')},
         {"press 42", "press 100", "press 3", "release 3", "release 100", "release 42"}},
        {"a held Shift comes up for a key that must not have it, and goes down again after",
         {key(WM_KEYDOWN, VK_SHIFT), key(WM_KEYDOWN, '3'), key(WM_KEYUP, '3'), key(WM_KEYUP, VK_SHIFT)},
         {"press 42", "release 42", "press 4", "release 4", "press 42", "release 42"}},
        {"a Shift that is up is not let go for it",
         {key(WM_KEYDOWN, '3'), key(WM_KEYUP, '3')},
         {"press 4", "release 4"}},
        {"a repeat presses the key that is down again",
         {key(WM_KEYDOWN, 'A'), key(WM_KEYDOWN, 'A'), key(WM_KEYUP, 'A')},
         {"press 16", "press 16", "release 16"}},
        {"system keys are keys",
         {key(WM_SYSKEYDOWN, 'A'), key(WM_SYSKEYUP, 'A')},
         {"press 16", "release 16"}},
        {"a key the keymap lacks sends nothing", {key(WM_KEYDOWN, VK_F1), key(WM_KEYUP, VK_F1)}, {}},
        {"a release without its press sends nothing", {key(WM_KEYUP, 'A')}, {}},
        {"a move goes to its absolute place", {mouse(WM_MOUSEMOVE, 640, 400)}, {"to 640,400"}},
        {"negative places stay negative", {mouse(WM_MOUSEMOVE, -20, -1)}, {"to -20,-1"}},
        {"buttons after the move to their place",
         {mouse(WM_LBUTTONDOWN, 5, 6), mouse(WM_LBUTTONUP, 5, 6), mouse(WM_RBUTTONDOWN, 7, 8),
          mouse(WM_RBUTTONUP, 7, 8), mouse(WM_MBUTTONDOWN, 9, 9), mouse(WM_MBUTTONUP, 9, 9)},
         {"to 5,6", "down 272", "to 5,6", "up 272", "to 7,8", "down 273", "to 7,8", "up 273", "to 9,9",
          "down 274", "to 9,9", "up 274"}},
        {"a double click is a move: the compositor makes it from presses",
         {mouse(WM_LBUTTONDBLCLK, 1, 2)},
         {"to 1,2"}},
        {"a null event and a command record send nothing",
         {EventMsg{0, 0, 0, 0}, EventMsg{0x0400, 1, 2, 3}},
         {}},
    };
    // Keys left down by one case would change the modifiers sent in the next, so each case gets
    // its own translation and recorder.
    for (const Case& c : cases) {
        TableKeys keys;
        RecordedRequests requests;
        FakeInputTranslation translation(keys, requests);
        for (const EventMsg& event : c.events)
            translation.play(event);
        EXPECT_EQ(requests.lines, c.requests) << c.what;
    }
}

// Recorded keys carry their scan code, compiled ones none; the keymap look-up gets both.
TEST(FakeInputTranslation, TheLookUpGetsTheVirtualKeyAndTheScanCode) {
    TableKeys keys;
    RecordedRequests requests;
    FakeInputTranslation translation(keys, requests);
    // The release has to reuse the key chosen at the press: a second look-up could answer
    // differently once the modifiers have changed. The third record is a new press without a scan
    // code, hence the second entry {'A', 0}.
    translation.play(key(WM_KEYDOWN, 'A', 30));
    translation.play(key(WM_KEYUP, 'A', 30));
    translation.play(key(WM_KEYDOWN, 'A'));
    EXPECT_EQ(keys.asked, (std::vector<std::pair<int, int>>{{'A', 30}, {'A', 0}}))
        << "asked once per press, never for the release";
}

// Shift is already down when '2' comes, so only AltGr (100) is added before key 3. Letting go runs
// backwards through 3, 100 and 42, and the mouse button follows the keys.
TEST(FakeInputTranslation, WhatPlaybackLeftDownIsLetGoLastFirst) {
    TableKeys keys;
    RecordedRequests requests;
    FakeInputTranslation translation(keys, requests);
    for (const EventMsg& event :
         {key(WM_KEYDOWN, VK_SHIFT), key(WM_KEYDOWN, '2'), mouse(WM_LBUTTONDOWN, 3, 4)})
        translation.play(event);
    // Drops the lines of the presses so that the comparison sees what releaseAll sends and nothing
    // else.
    requests.lines.clear();
    translation.releaseAll();
    EXPECT_EQ(requests.lines, (std::vector<std::string>{"release 3", "release 100", "release 42", "up 272"}));
    requests.lines.clear();
    // A release that arrives after releaseAll finds no press to match, and a second releaseAll
    // finds nothing held.
    translation.play(key(WM_KEYUP, '2'));
    translation.releaseAll();
    EXPECT_TRUE(requests.lines.empty()) << "nothing is left down twice";
}

// The real keymaps: the digit row of a French layout needs Shift, and a Shift played for a US
// '!' comes up where the layout has '!' on a key of its own.
TEST(FakeInputKeymap, ModifierKeysGoDownOrComeUpAsTheUsersLayoutNeeds) {
    struct Case {
        const char* layout;
        bool shiftHeld;
        std::uint8_t virtualKey;
        std::uint32_t keycode;
        std::vector<std::uint32_t> modifiers;
        std::vector<std::uint32_t> lifted;
    } cases[] = {
        {"us", false, 'A', 30, {}, {}},          {"us", true, '1', 2, {}, {}},
        {"fr", false, 'A', 16, {}, {}},          {"fr", false, '1', 2, {kLeftShift}, {}},
        {"fr", true, '1', 53, {}, {kLeftShift}},
    };
    for (const Case& c : cases) {
        Result<std::unique_ptr<xkb::Keymap>> keymap = xkb::Keymap::fromNames({c.layout, "", ""});
        ASSERT_TRUE(keymap) << c.layout;
        // The look-up depends on the modifiers it has been told are down. Reporting Shift through
        // sent() before asking makes '1' stand for '!'.
        XkbKeyCodes keys(std::move(*keymap));
        if (c.shiftHeld)
            keys.sent(kLeftShift, true);
        // Scan code 0 makes this a compiled key, found by its US character and not by its place on
        // the keyboard.
        std::optional<EvdevKey> found = keys.keyFor(c.virtualKey, 0);
        ASSERT_TRUE(found) << c.layout << " " << c.virtualKey;
        EXPECT_EQ(found->keycode, c.keycode) << c.layout << " " << c.virtualKey;
        EXPECT_EQ(found->modifiers, c.modifiers) << c.layout << " " << c.virtualKey;
        EXPECT_EQ(found->lifted, c.lifted) << c.layout << " " << c.virtualKey;
    }
}

} // namespace
} // namespace tarv::kwin
