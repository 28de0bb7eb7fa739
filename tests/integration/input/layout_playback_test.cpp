// Typing recorded under a keyboard layout plays back as the same characters into a real X
// client; characters a layout lacks are typed through a spare key that is given back afterwards.
#include "platform/core/clock.h"
#include "platform/core/poll_event_loop.h"
#include "platform/input/x11/x11_input_port.h"
#include "tests/support/x_session.h"
#include "tests/support/x_text_client.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <vector>

namespace tarv::test {
namespace {

// A key named by the keysym it should type. XKeysymToKeycode yields only a key, not the level the
// keysym sits on, so shift has to say when Shift_L must be held around it.
struct Typed {
    KeySym keysym;
    bool shift = false;
};

// One X server lasts for the whole suite, while the port, client and typist belong to a layout. A
// test calls useLayout() before the other helpers, which use these three without checking them.
class LayoutPlaybackTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_display = new XSession(WindowManager::Absent); }
    static void TearDownTestSuite() {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_display->ready()) << "Xvfb did not start"; }
    void TearDown() override {
        m_client.reset();
        m_port.reset();
        if (m_typist)
            XCloseDisplay(m_typist);
    }

    // The layout, then a port, a client and a typist that all read its mapping afresh.
    void useLayout(const std::string& layout) {
        // Whatever was opened under the old layout goes before the switch. Xlib keeps the keyboard
        // mapping per connection, so a typist kept open could go on looking keysyms up in the old
        // table.
        m_client.reset();
        m_port.reset();
        if (m_typist)
            XCloseDisplay(m_typist);
        ASSERT_TRUE(s_display->setLayout(layout));
        m_port = x11::openX11InputPort(m_loop, m_clock, s_display->display().c_str());
        ASSERT_TRUE(m_port);
        m_client = std::make_unique<TextClient>(s_display->display(), &m_loop);
        ASSERT_TRUE(m_client->ok());
        m_typist = XOpenDisplay(s_display->display().c_str());
        ASSERT_TRUE(m_typist);
    }

    // One turn for each side: the port's loop first, then the client's own connection. The waits
    // below run it repeatedly, since neither side moves on by itself in this single thread.
    void step() {
        m_loop.processEvents(2);
        m_client->process();
    }

    void typistKey(KeySym keysym, bool press) {
        // The lookup gives 0 when no key carries the keysym. XTEST is then told the keycode alone,
        // so the modifiers held at the server decide which character comes out.
        KeyCode keycode = XKeysymToKeycode(m_typist, keysym);
        ASSERT_NE(keycode, 0) << XKeysymToString(keysym) << " is not on this layout";
        XTestFakeKeyEvent(m_typist, keycode, press, CurrentTime);
        // Xlib buffers requests, so without the flush the key might not reach the server while the
        // test waits for it.
        XFlush(m_typist);
    }

    // What the journal record hook saw while the typist typed the keys.
    std::vector<EventMsg> record(const std::vector<Typed>& keys) {
        std::vector<EventMsg> recorded;
        // The hook writes to a local by reference, so it is removed before this method returns.
        HookHandle hook = m_port->installJournalRecordHook([&](int code, WParam, EventMsg* event) -> LResult {
            if (code == HC_ACTION)
                recorded.push_back(*event);
            return 0;
        });
        std::size_t expected = 0;
        for (const Typed& key : keys) {
            if (key.shift)
                typistKey(XK_Shift_L, true);
            typistKey(key.keysym, true);
            typistKey(key.keysym, false);
            if (key.shift)
                typistKey(XK_Shift_L, false);
            // A plain key is recorded as press and release, a shifted one also with Shift's own
            // pair: {XK_z} adds 2, {XK_Adiaeresis, true} adds 4.
            expected += key.shift ? 4 : 2;
        }
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a method that returns one.
        EXPECT_TRUE(waitUntil([&] { return recorded.size() >= expected; }, [&] { step(); }));
        m_port->removeHook(hook);
        return recorded;
    }

    // HC_GETNEXT hands out the current event and may ask for it more than once; only HC_SKIP moves
    // on. With two events the second skip brings next to 2 and removes the hook, which ends the
    // wait below. The list must not be empty, or ++next would never equal its size.
    void play(const std::vector<EventMsg>& events) {
        std::size_t next = 0;
        // Declared ahead of the install call so that the procedure can capture it and later remove
        // itself.
        HookHandle hook = 0;
        hook = m_port->installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
            if (code == HC_GETNEXT && next < events.size())
                *event = events[next];
            else if (code == HC_SKIP && ++next == events.size())
                m_port->removeHook(hook);
            // For HC_GETNEXT the result is the time to wait before the event, so 0 makes each one
            // due at once.
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return !m_port->playbackHookInstalled(); }, [&] { step(); }));
    }

    std::vector<unsigned long> arrivedAfterPlaying(const std::vector<EventMsg>& events, std::size_t count) {
        m_client->clear();
        play(events);
        EXPECT_TRUE(waitUntil([&] { return m_client->keysyms().size() >= count; }, [&] { step(); }));
        // The wait above ends as soon as enough keys are in. The quiet period gives a surplus key
        // time to arrive too, so comparing sizes finds extra characters as well as missing ones.
        quietPeriodAfterSync({m_typist, m_client->connection()}, [&] { step(); });
        return m_client->keysyms();
    }

    std::vector<KeySym> keyboardMapping() {
        int minKeycode = 0;
        int maxKeycode = 0;
        XDisplayKeycodes(m_typist, &minKeycode, &maxKeycode);
        int perKeycode = 0;
        // This asks the server, unlike XKeysymToKeycode, which reads the connection's cached
        // table, so it shows changes made through the port's connection. The result is one flat
        // run of perKeycode keysyms for each keycode: keycodes 8 to 255 with 7 keysyms each would
        // make 1736 entries.
        KeySym* syms = XGetKeyboardMapping(m_typist, static_cast<KeyCode>(minKeycode),
                                           maxKeycode - minKeycode + 1, &perKeycode);
        std::vector<KeySym> mapping(syms, syms + (maxKeycode - minKeycode + 1) * perKeycode);
        // Xlib allocated the array, so it is freed with XFree once the vector holds a copy.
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
    const Case cases[] = {
        // Keys with no US virtual key (the umlauts, sharp s) beside letters that moved.
        {"de",
         {{XK_z},
          {XK_y},
          {XK_adiaeresis},
          {XK_odiaeresis},
          {XK_udiaeresis},
          {XK_ssharp},
          {XK_Adiaeresis, true},
          {XK_numbersign},
          {XK_less},
          {XK_minus}}},
        // The digit row types accented letters unshifted, digits shifted.
        {"fr",
         {{XK_a},
          {XK_q},
          {XK_eacute},
          {XK_egrave},
          {XK_ccedilla},
          {XK_agrave},
          {XK_2, true},
          {XK_ugrave},
          {XK_comma},
          {XK_m}}},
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
          {XK_5, true}}},
        {"us -variant dvorak",
         {{XK_apostrophe},
          {XK_comma},
          {XK_period},
          {XK_p},
          {XK_y},
          {XK_semicolon},
          {XK_q},
          {XK_Z, true},
          {XK_bracketleft},
          {XK_slash}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout);
        useLayout(test.layout);
        std::vector<EventMsg> recorded = record(test.keys);
        std::vector<unsigned long> expected;
        for (const Typed& key : test.keys)
            expected.push_back(key.keysym);
        // Checked before the playback, so that a wrong key in the table above or a layout that did
        // not take effect is not mistaken for a playback error.
        ASSERT_EQ(m_client->keysyms(), expected) << "the typist's own keys, as the client saw them";

        std::vector<unsigned long> arrived = arrivedAfterPlaying(recorded, expected.size());
        // Fatal, because the loop below indexes both lists by the same i.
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
    // Each pair becomes the events a US keyboard would give. {'2', true} is Shift down, 2 down, 2
    // up, Shift up, and has to arrive as @ even where that layout's Shift+2 types something else.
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
        // Taken after the layout is set and before anything plays, as the state the mapping must
        // return to.
        std::vector<KeySym> before = keyboardMapping();
        std::vector<EventMsg> events;
        for (auto [vk, shift] : test.keys) {
            if (shift)
                events.push_back(EventMsg{WM_KEYDOWN, VK_SHIFT, 1, 0});
            // paramL holds just the virtual key. Its high byte, where a recorded event has a scan
            // code, stays zero, so the port has only the virtual key to go by.
            events.push_back(EventMsg{WM_KEYDOWN, vk, 1, 0});
            events.push_back(EventMsg{WM_KEYUP, vk, 1, 0});
            if (shift)
                events.push_back(EventMsg{WM_KEYUP, VK_SHIFT, 1, 0});
        }
        EXPECT_EQ(arrivedAfterPlaying(events, test.expected.size()), test.expected);
        // Polled rather than compared once, since the old keysyms may come back only after the
        // last character has reached the client.
        EXPECT_TRUE(waitUntil([&] { return keyboardMapping() == before; }, [&] { step(); }))
            << "the spare keys carry their old keysyms again";
    }
}

} // namespace
} // namespace tarv::test
