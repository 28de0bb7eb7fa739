// Macro records as the virtual keyboard and pointer requests they become.
#include "platform/input/wayland/record_player.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <string>
#include <vector>

namespace tarv::test {
namespace {

// Plays recorded key and mouse messages into a RecordPlayer and compares the requests it makes on
// the wire with expected lines of text. FakeWire turns a request into one line and keeps them in
// order, so the order of requests is tested as well as their content. take() hands over the lines
// and empties the log, which means a comparison sees just what came since the last take(). A test
// calls use() first, because the keymap and the player don't exist before it.
class FakeWire final : public wl::VirtualInputWire {
  public:
    void key(std::uint32_t time, std::uint32_t keycode, bool pressed) override {
        said("key " + std::to_string(keycode) + (pressed ? " down @" : " up @") + std::to_string(time));
    }
    void modifiers(const xkb::KeyboardState::Serialized& state) override {
        said("mods " + std::to_string(state.depressed));
    }
    void motionAbsolute(std::uint32_t time, int x, int y) override {
        said("move " + std::to_string(x) + "," + std::to_string(y) + " @" + std::to_string(time));
    }
    // The time is dropped here, so button lines carry no "@" and the tests can't tell what time a
    // button was sent with.
    void button(std::uint32_t, std::uint32_t code, bool pressed) override {
        said("button " + std::to_string(code) + (pressed ? " down" : " up"));
    }
    void frame() override { said("frame"); }

    std::vector<std::string> take() { return std::exchange(m_said, {}); }

  private:
    void said(std::string line) { m_said.push_back(std::move(line)); }
    std::vector<std::string> m_said;
};

// The key code goes in the low byte and the scan code in the high one: 'Z' (0x5A) with scan 44
// (0x2C) gives 0x2C5A. With scan left at 0 the record names the key by its code alone.
EventMsg key(std::uint8_t vk, bool down, std::uint32_t time, std::uint8_t scan = 0) {
    return EventMsg{down ? WM_KEYDOWN : WM_KEYUP, static_cast<std::uint16_t>(vk | scan << 8), 1, time};
}
// The casts wrap negative positions: -5 is stored as 65531, and the player has to read it as
// signed 16 bits to get -5 back.
EventMsg mouse(std::uint16_t message, int x, int y, std::uint32_t time) {
    return EventMsg{message, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), time};
}

class RecordPlayerTest : public ::testing::Test {
  protected:
    void use(const std::string& layout) {
        auto keymap = xkb::Keymap::fromNames({layout, "", ""});
        ASSERT_TRUE(keymap.ok());
        m_keymap = std::move(*keymap);
        // The player is built from the keymap the fixture owns, so the move into m_keymap has to
        // come first.
        m_player = std::make_unique<wl::RecordPlayer>(*m_keymap, m_wire);
    }
    // Turns a modifier's index into its bit as decimal text, the form FakeWire writes after
    // "mods": index 0 gives "1", index 2 gives "4". The name must be a modifier the layout has,
    // since an invalid index can't be shifted by.
    std::string mask(const char* name) {
        return std::to_string(1u << xkb_keymap_mod_get_index(m_keymap->keymap(), name));
    }

    // Members are destroyed in reverse order, so the player goes before the keymap and the wire it
    // was built with.
    FakeWire m_wire;
    std::unique_ptr<xkb::Keymap> m_keymap;
    std::unique_ptr<wl::RecordPlayer> m_player;
};

TEST_F(RecordPlayerTest, KeysGoWithTheirOwnTimesAndTheModifiersTheyMake) {
    use("us");
    m_player->play(key(VK_SHIFT, true, 1000));
    m_player->play(key('A', true, 1010));
    m_player->play(key('A', false, 1020));
    m_player->play(key(VK_SHIFT, false, 1030));
    const std::string shift = mask("Shift");
    // A modifiers line follows the Shift key's own press and release, while 'A' adds none because
    // it leaves the modifiers as they were.
    EXPECT_EQ(m_wire.take(),
              (std::vector<std::string>{"key 42 down @1000", "mods " + shift, "key 30 down @1010",
                                        "key 30 up @1020", "key 42 up @1030", "mods 0"}));
}

TEST_F(RecordPlayerTest, AKeyOfAnotherLevelHasItsModifiersOnlyWhileItGoesDown) {
    use("de");
    // Shift+2 is @, which de types with AltGr+Q.
    m_player->play(key(VK_SHIFT, true, 1));
    m_player->play(key('2', true, 2));
    m_player->play(key('2', false, 3));
    m_player->play(key(VK_SHIFT, false, 4));
    const std::string shift = mask("Shift");
    const std::string levelThree = std::to_string(m_keymap->levelThreeMask());
    // Level three replaces Shift for the press rather than joining it, as AltGr+Shift+Q would be
    // another level. Shift comes back right after the press, and the release goes to key 16, the
    // one pressed for '2', with no change of modifiers.
    EXPECT_EQ(m_wire.take(), (std::vector<std::string>{
                                 "key 42 down @1", "mods " + shift, "mods " + levelThree, "key 16 down @2",
                                 "mods " + shift, "key 16 up @3", "key 42 up @4", "mods 0"}));
}

TEST_F(RecordPlayerTest, ReleasesGoToThePressedKeyAndWhatIsHeldIsReleasedAtTheEnd) {
    use("us");
    m_player->play(key(VK_CONTROL, true, 5));
    m_player->play(key('C', true, 6));
    m_player->play(key('Q', false, 7)); // never pressed: nothing
    m_wire.take();
    m_player->play(mouse(WM_LBUTTONDOWN, 10, 20, 8));
    m_wire.take();
    m_player->releaseAll(9);
    std::vector<std::string> said = m_wire.take();
    // Keys come up in the order they went down, then the button with its frame, then the cleared
    // modifiers. The key lines carry the time given to releaseAll(), not that of a record.
    EXPECT_EQ(said,
              (std::vector<std::string>{"key 29 up @9", "key 46 up @9", "button 272 up", "frame", "mods 0"}));
    m_player->releaseAll(10);
    EXPECT_TRUE(m_wire.take().empty()) << "nothing is held any more";
}

TEST_F(RecordPlayerTest, MouseRecordsMoveAndPressWithinOneFrame) {
    use("us");
    struct Case {
        EventMsg record;
        std::vector<std::string> said;
    };
    // The rows share one player, so their order matters: the left button pressed in the second row
    // is still held at the double click. The second WM_LBUTTONUP finds nothing held and leaves
    // just the move and the frame. A record with message 0 makes no request, not even a frame.
    const std::vector<Case> cases = {
        {mouse(WM_MOUSEMOVE, 100, 50, 1), {"move 100,50 @1", "frame"}},
        {mouse(WM_LBUTTONDOWN, 100, 50, 2), {"move 100,50 @2", "button 272 down", "frame"}},
        // A double click record while the button is down is a new press.
        {mouse(WM_LBUTTONDBLCLK, 100, 50, 3),
         {"move 100,50 @3", "button 272 up", "button 272 down", "frame"}},
        {mouse(WM_LBUTTONUP, 101, 51, 4), {"move 101,51 @4", "button 272 up", "frame"}},
        {mouse(WM_LBUTTONUP, 101, 51, 5), {"move 101,51 @5", "frame"}},
        {mouse(WM_RBUTTONDOWN, 0, 0, 6), {"move 0,0 @6", "button 273 down", "frame"}},
        {mouse(WM_MBUTTONDOWN, -5, 7, 7), {"move -5,7 @7", "button 274 down", "frame"}},
        {EventMsg{0, 0, 0, 8}, {}},
    };
    for (const Case& c : cases) {
        m_player->play(c.record);
        EXPECT_EQ(m_wire.take(), c.said) << c.record.message;
    }
}

TEST_F(RecordPlayerTest, ANewKeymapReleasesWhatTheOldOneHeld) {
    use("us");
    m_player->play(key('Z', true, 1, 44));
    m_wire.take();
    auto german = xkb::Keymap::fromNames({"de", "", ""});
    ASSERT_TRUE(german.ok());
    m_player->useKeymap(**german, 2);
    // No modifiers line is expected, as no modifier was held when the keymap changed.
    EXPECT_EQ(m_wire.take(), (std::vector<std::string>{"key 44 up @2"}));
    m_player->play(key('Z', true, 3, 44)); // recorded under us: de has its z elsewhere
    // The key code wins over the recorded scan code: key 44 types y under de, so z has to go to
    // key 21.
    EXPECT_EQ(m_wire.take(), (std::vector<std::string>{"key 21 down @3"}));
    EXPECT_EQ(m_player->untypable(), 0);
}

} // namespace
} // namespace tarv::test
