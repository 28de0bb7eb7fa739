// Typing recorded under a keyboard layout plays back as the same characters into a real X
// client; characters a layout lacks are typed through a spare key that is given back afterwards.
#include "platform/core/clock.h"
#include "platform/core/poll_event_loop.h"
#include "platform/input/virtual_keys.h"
#include "platform/input/x11/x11_input_port.h"
#include "tests/support/x_session.h"
#include "tests/support/x_text_client.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tarv::test {
namespace {

// The values double as XKB shift level numbers: keycodeAtLevel casts First to 0 and Fourth to 3,
// so the order must not change.
enum class Level { First, Second, Third, Fourth }; // plain, Shift, AltGr, Shift+AltGr

struct Typed {
    KeySym keysym;
    Level level = Level::First;
};

bool withShift(Level level) {
    return level == Level::Second || level == Level::Fourth;
}
bool withAltGr(Level level) {
    return level == Level::Third || level == Level::Fourth;
}

// One X server serves the whole suite, while the port, the text client and the typist are made
// anew for each layout. Typing goes from the typist through the server to both the port's record
// hook and the client; playback goes from the port to the client.
class LayoutPlaybackTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_display = new XSession(WindowManager::Absent); }
    static void TearDownTestSuite() {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_display->ready()) << "Xvfb did not start"; }
    // The client and the port were given m_loop, and both go before it. The typist is a raw Xlib
    // connection, so it has to be closed by hand, and only if useLayout opened one.
    void TearDown() override {
        m_client.reset();
        m_port.reset();
        if (m_typist)
            XCloseDisplay(m_typist);
    }

    // The layout, then a port, a client and a typist that all read its mapping afresh.
    void useLayout(const std::string& layout) {
        // The connections of the previous layout are dropped before the layout changes, and new
        // ones are opened only after it. A connection kept across the change could go on
        // translating keys with the keymap it had cached.
        m_client.reset();
        m_port.reset();
        if (m_typist)
            XCloseDisplay(m_typist);
        ASSERT_TRUE(s_display->setLayout(layout));
        m_port = x11::openX11InputPort(m_loop, m_clock, s_display->display().c_str());
        ASSERT_TRUE(m_port);
        m_client = std::make_unique<TextClient>(s_display->display(), &m_loop);
        ASSERT_TRUE(m_client->ok());
        // A connection of its own keeps the typist apart from the port, so its key events reach
        // the port as those of another client.
        m_typist = XOpenDisplay(s_display->display().c_str());
        ASSERT_TRUE(m_typist);
    }

    // The test runs in one thread, so the port's hooks and the client advance only when this is
    // called. Every wait in this fixture therefore passes it as the work to do between two looks
    // at its condition.
    void step() {
        m_loop.processEvents(2);
        m_client->process();
    }

    // The key of the first group whose level carries the keysym.
    KeyCode keycodeAtLevel(KeySym keysym, Level level) {
        // Unlike XKeysymToKeycode, this looks at one level only, so the key found yields the
        // keysym under exactly the modifiers that record presses. The lowest matching keycode
        // wins.
        int minKeycode = 0;
        int maxKeycode = 0;
        XDisplayKeycodes(m_typist, &minKeycode, &maxKeycode);
        for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
            if (XkbKeycodeToKeysym(m_typist, static_cast<KeyCode>(keycode), 0, static_cast<int>(level)) ==
                keysym)
                return static_cast<KeyCode>(keycode);
        }
        // No X key has the keycode 0, as valid ones start at 8, so it can stand for "not on this
        // layout".
        return 0;
    }

    void typistKeycode(KeyCode keycode, bool press) {
        XTestFakeKeyEvent(m_typist, keycode, press, CurrentTime);
        // Xlib buffers requests, and nothing else here would be sure to send this one before the
        // test waits for its effect.
        XFlush(m_typist);
    }

    void typistKey(KeySym keysym, bool press) {
        // Used for the modifier keys, where whichever level carries the keysym will do.
        KeyCode keycode = XKeysymToKeycode(m_typist, keysym);
        ASSERT_NE(keycode, 0) << XKeysymToString(keysym) << " is not on this layout";
        typistKeycode(keycode, press);
    }

    // What the journal record hook saw while the typist typed the keys.
    std::vector<EventMsg> record(const std::vector<Typed>& keys) {
        std::vector<EventMsg> recorded;
        HookHandle hook = m_port->installJournalRecordHook([&](int code, WParam, EventMsg* event) -> LResult {
            if (code == HC_ACTION)
                recorded.push_back(*event);
            return 0;
        });
        // Counts the records the typing must produce, so that the wait below knows when the port
        // has seen them all.
        std::size_t expected = 0;
        // The modifiers are nested around each key, Shift outermost, and released again before the
        // next one, so no key is typed under the modifiers of its predecessor.
        for (const Typed& key : keys) {
            KeyCode keycode = keycodeAtLevel(key.keysym, key.level);
            EXPECT_NE(keycode, 0) << XKeysymToString(key.keysym) << " is not on this layout";
            if (withShift(key.level))
                typistKey(XK_Shift_L, true);
            if (withAltGr(key.level))
                typistKey(XK_ISO_Level3_Shift, true);
            typistKeycode(keycode, true);
            typistKeycode(keycode, false);
            if (withAltGr(key.level))
                typistKey(XK_ISO_Level3_Shift, false);
            if (withShift(key.level))
                typistKey(XK_Shift_L, false);
            // Down and up make two records for the key and two more for each modifier: a plain z
            // gives 2, the capital umlaut at the second level 4 and the Greek omega at the fourth
            // level 6.
            expected += 2 + (withShift(key.level) ? 2 : 0) + (withAltGr(key.level) ? 2 : 0);
        }
        EXPECT_TRUE(waitUntil([&] { return recorded.size() >= expected; }, [&] { step(); }));
        // The hook writes into the local vector by reference, so it has to be gone before this
        // method returns.
        m_port->removeHook(hook);
        return recorded;
    }

    // Feeds the events through the journal playback protocol and returns once the hook is gone.
    // The list must not be empty, since the hook is removed only when the last event is skipped.
    void play(const std::vector<EventMsg>& events) {
        std::size_t next = 0;
        HookHandle hook = 0;
        // HC_GETNEXT hands out the current event without moving on, so asking for it again gives
        // the same one; only HC_SKIP advances. The lambda holds hook by reference because the
        // handle is assigned only after the lambda has been made.
        hook = m_port->installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
            if (code == HC_GETNEXT && next < events.size())
                *event = events[next];
            else if (code == HC_SKIP && ++next == events.size())
                m_port->removeHook(hook);
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return !m_port->playbackHookInstalled(); }, [&] { step(); }));
    }

    std::vector<unsigned long> arrivedAfterPlaying(const std::vector<EventMsg>& events, std::size_t count) {
        // The client has already received the keys typed while recording; without this they would
        // count as played ones.
        m_client->clear();
        play(events);
        EXPECT_TRUE(waitUntil([&] { return m_client->keysyms().size() >= count; }, [&] { step(); }));
        // Waiting for the count alone would stop at the last expected key. The quiet period lets
        // surplus keys arrive too, so that the callers' comparisons notice them.
        quietPeriodAfterSync({m_typist, m_client->connection()}, [&] { step(); });
        return m_client->keysyms();
    }

    std::vector<KeySym> keyboardMapping() {
        int minKeycode = 0;
        int maxKeycode = 0;
        XDisplayKeycodes(m_typist, &minKeycode, &maxKeycode);
        int perKeycode = 0;
        // The server returns one flat block with perKeycode entries for each keycode. With
        // keycodes 8 to 255 and 7 entries each, that would be 248 * 7 = 1736 keysyms. They are
        // copied into the vector because Xlib's block has to be released with XFree.
        KeySym* syms = XGetKeyboardMapping(m_typist, static_cast<KeyCode>(minKeycode),
                                           maxKeycode - minKeycode + 1, &perKeycode);
        std::vector<KeySym> mapping(syms, syms + (maxKeycode - minKeycode + 1) * perKeycode);
        XFree(syms);
        return mapping;
    }

    static XSession* s_display;
    SystemClock m_clock;
    PollEventLoop m_loop;
    std::unique_ptr<InputPortBase> m_port;
    std::unique_ptr<TextClient> m_client;
    Display* m_typist = nullptr;
};

XSession* LayoutPlaybackTest::s_display = nullptr;

TEST_F(LayoutPlaybackTest, RecordedTypingPlaysBackAsTheSameCharactersUnderEachLayout) {
    struct Case {
        const char* layout;
        std::vector<Typed> keys;
    };
    // Each row that reaches the fourth level ends with a plain key, which would arrive as another
    // character if Shift or AltGr were still held after playback.
    const Case cases[] = {
        // Keys with no US virtual key (the umlauts, sharp s) beside letters that moved.
        {"de",
         {{XK_z},
          {XK_y},
          {XK_adiaeresis},
          {XK_odiaeresis},
          {XK_udiaeresis},
          {XK_ssharp},
          {XK_Adiaeresis, Level::Second},
          {XK_numbersign},
          {XK_less},
          {XK_minus},
          // The third and fourth levels, under AltGr and Shift+AltGr.
          {XK_at, Level::Third},
          {XK_EuroSign, Level::Third},
          {XK_braceright, Level::Third},
          {XK_Greek_OMEGA, Level::Fourth},
          {XK_q}}},
        // The digit row types accented letters unshifted, digits shifted.
        {"fr",
         {{XK_a},
          {XK_q},
          {XK_eacute},
          {XK_egrave},
          {XK_ccedilla},
          {XK_agrave},
          {XK_2, Level::Second},
          {XK_ugrave},
          {XK_comma},
          {XK_m},
          {XK_at, Level::Third},
          {XK_EuroSign, Level::Third},
          {XK_asciitilde, Level::Third},
          {XK_cent, Level::Fourth},
          {XK_agrave}}},
        {"cz",
         {{XK_ecaron},
          {XK_scaron},
          {XK_ccaron},
          {XK_rcaron},
          {XK_zcaron},
          {XK_yacute},
          {XK_aacute},
          {XK_iacute},
          {XK_eacute},
          {XK_uring},
          {XK_z},
          {XK_5, Level::Second},
          {XK_at, Level::Third},
          {XK_backslash, Level::Third},
          {XK_ampersand, Level::Third},
          {XK_Greek_OMEGA, Level::Fourth},
          {XK_ecaron}}},
        // Dvorak with a third level of characters rather than dead keys.
        {"us -variant dvorak-alt-intl",
         {{XK_apostrophe},
          {XK_comma},
          {XK_period},
          {XK_p},
          {XK_y},
          {XK_semicolon},
          {XK_q},
          {XK_Z, Level::Second},
          {XK_bracketleft},
          {XK_slash},
          {XK_ecircumflex, Level::Third},
          {XK_egrave, Level::Third},
          {XK_periodcentered, Level::Fourth},
          {XK_period}}},
        // No third level: the right Alt is Alt.
        {"us", {{XK_a}, {XK_A, Level::Second}, {XK_at, Level::Second}, {XK_bracketleft}, {XK_z}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout);
        useLayout(test.layout);
        std::vector<EventMsg> recorded = record(test.keys);
        std::vector<unsigned long> expected;
        for (const Typed& key : test.keys)
            expected.push_back(key.keysym);
        // Checked before anything is played, so that a wrong character later on is due to
        // recording or playback and not to the typist. The client lists no modifier keys, which is
        // why expected holds only the typed keysyms.
        ASSERT_EQ(m_client->keysyms(), expected) << "the typist's own keys, as the client saw them";
        // AltGr is its own key in the macro, down and up around each key typed under it.
        const auto altGrRecords = std::count_if(recorded.begin(), recorded.end(), [](const EventMsg& event) {
            // The low byte of paramL is the virtual key; the mask removes the scan code stored
            // above it.
            return (event.paramL & 0xFF) == VK_RMENU &&
                   (event.message == WM_KEYDOWN || event.message == WM_KEYUP);
        });
        const auto altGrTyped = std::count_if(test.keys.begin(), test.keys.end(),
                                              [](const Typed& key) { return withAltGr(key.level); });
        // The German row has three keys at the third level and one at the fourth, which makes 8
        // records. The US row has none, so not a single right Alt record may appear.
        EXPECT_EQ(altGrRecords, 2 * altGrTyped);

        std::vector<unsigned long> arrived = arrivedAfterPlaying(recorded, expected.size());
        // Stops here on a different length, as the loop below indexes both lists up to the
        // expected size.
        ASSERT_EQ(arrived.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(arrived[i], expected[i])
                << i << ": " << XKeysymToString(arrived[i]) << " instead of " << XKeysymToString(expected[i]);
    }
}

TEST_F(LayoutPlaybackTest, CharactersTheLayoutLacksGoThroughASpareKeyThatIsGivenBack) {
    // Compiled from text: virtual keys alone, meant as the US keys type them. The German layout
    // has no plain ` or ~ (only dead keys), the Czech one no [ ] or @ on any key's first levels.
    struct Case {
        const char* layout;
        std::vector<std::pair<std::uint8_t, bool>> keys; // virtual key, Shift
        std::vector<unsigned long> expected;
    };
    const Case cases[] = {
        {"de",
         {{0xC0, false}, {0xC0, true}, {'Z', false}, {'2', true}},
         {XK_grave, XK_asciitilde, XK_z, XK_at}},
        {"cz",
         {{0xDB, false}, {0xDD, false}, {'2', false}, {'2', true}},
         {XK_bracketleft, XK_bracketright, XK_2, XK_at}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout);
        useLayout(test.layout);
        // The whole table is kept, because the test does not know which keys playback will borrow.
        std::vector<KeySym> before = keyboardMapping();
        std::vector<EventMsg> events;
        // The records carry no scan code, so playback has only the virtual key and Shift to go by.
        // The pair of '2' and Shift becomes four records, Shift down, 2 down, 2 up, Shift up, and
        // has to arrive as @, although neither layout types that with Shift and its 2 key.
        for (auto [vk, shift] : test.keys) {
            if (shift)
                events.push_back(EventMsg{WM_KEYDOWN, VK_SHIFT, 1, 0});
            events.push_back(EventMsg{WM_KEYDOWN, vk, 1, 0});
            events.push_back(EventMsg{WM_KEYUP, vk, 1, 0});
            if (shift)
                events.push_back(EventMsg{WM_KEYUP, VK_SHIFT, 1, 0});
        }
        EXPECT_EQ(arrivedAfterPlaying(events, test.expected.size()), test.expected);
        // Polled rather than compared once, since the old keysyms may be put back only after the
        // last character has arrived.
        EXPECT_TRUE(waitUntil([&] { return keyboardMapping() == before; }, [&] { step(); }))
            << "the spare keys carry their old keysyms again";
    }
}

} // namespace
} // namespace tarv::test
