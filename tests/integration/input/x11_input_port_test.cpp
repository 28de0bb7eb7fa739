// The X11 input port on a throwaway Xvfb display: what RECORD reports, what XTEST types into
// a client, under US, German and French layouts.
#include "platform/core/clock.h"
#include "platform/core/poll_event_loop.h"
#include "platform/input/x11/x11_input_port.h"
#include "tests/support/x_session.h"
#include "tests/support/x_text_client.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <vector>

namespace tarv::test {
namespace {

// The server is shared by the suite, while each test gets its own port, client and typist. The
// port and the client sit on the same m_loop, so nothing arrives at either unless step() runs.
class X11InputPortTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_display = new XSession(WindowManager::Absent); }
    static void TearDownTestSuite() {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_display->ready()) << "Xvfb did not start";
        // Set for each test, since an earlier one may have left another layout on the shared
        // server, and set before the connections open so that they start with this mapping.
        ASSERT_TRUE(s_display->setLayout("us"));
        m_port = x11::openX11InputPort(m_loop, m_clock, s_display->display().c_str());
        ASSERT_TRUE(m_port);
        m_client = std::make_unique<TextClient>(s_display->display(), &m_loop);
        ASSERT_TRUE(m_client->ok());
        m_typist = XOpenDisplay(s_display->display().c_str());
        ASSERT_TRUE(m_typist);
    }
    void TearDown() override {
        m_client.reset();
        m_port.reset();
        if (m_typist)
            XCloseDisplay(m_typist);
    }

    void step() {
        m_loop.processEvents(2);
        m_client->process();
    }
    // A key of the typist's own, as a user would press it.
    void typistKey(KeySym keysym, bool press) {
        // Looked up in the mapping this connection has cached, which for a typist opened in SetUp
        // is the US one.
        KeyCode keycode = XKeysymToKeycode(m_typist, keysym);
        XTestFakeKeyEvent(m_typist, keycode, press, CurrentTime);
        XFlush(m_typist);
    }
    void typistTap(KeySym keysym) {
        typistKey(keysym, true);
        typistKey(keysym, false);
    }

    // Plays the events as fast as possible through a playback procedure.
    void play(const std::vector<EventMsg>& events) {
        // next is the event on offer. HC_GETNEXT may read it repeatedly and HC_SKIP steps past it,
        // so the hook goes away on the skip after the last event. An empty list would never get
        // there.
        std::size_t next = 0;
        HookHandle hook = 0;
        hook = m_port->installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
            if (code == HC_GETNEXT && next < events.size()) {
                *event = events[next];
            } else if (code == HC_SKIP && ++next == events.size()) {
                // The procedure removes its own hook, which is the signal the wait below looks
                // for.
                m_port->removeHook(hook);
            }
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return !m_port->playbackHookInstalled(); }, [&] { step(); }));
    }

    // The flag here means press or release, whereas the same pair type in typingText() below has
    // it mean Shift. Passing one kind of list to the other compiles but plays different keys.
    static std::vector<EventMsg> typing(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
        std::vector<EventMsg> events;
        for (auto [vk, press] : keys)
            events.push_back(EventMsg{press ? WM_KEYDOWN : WM_KEYUP, vk, 1, 0});
        return events;
    }
    // Press and release of each key, Shift held around the keys marked with it.
    static std::vector<EventMsg> typingText(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
        std::vector<std::pair<std::uint8_t, bool>> sequence;
        for (auto [vk, shift] : keys) {
            if (shift)
                sequence.push_back({VK_SHIFT, true});
            sequence.push_back({vk, true});
            sequence.push_back({vk, false});
            if (shift)
                sequence.push_back({VK_SHIFT, false});
        }
        return typing(sequence);
    }

    static XSession* s_display;
    SystemClock m_clock;
    PollEventLoop m_loop;
    std::unique_ptr<InputPortBase> m_port;
    std::unique_ptr<TextClient> m_client;
    Display* m_typist = nullptr;
};

XSession* X11InputPortTest::s_display = nullptr;

TEST_F(X11InputPortTest, RecordsTypedKeysWithVirtualKeysScanCodesAndServerTimes) {
    std::vector<EventMsg> recorded;
    m_port->installJournalRecordHook([&](int code, WParam, EventMsg* event) -> LResult {
        if (code == HC_ACTION)
            recorded.push_back(*event);
        return 0;
    });
    typistTap(XK_a);
    typistKey(XK_Shift_L, true);
    typistTap(XK_b);
    typistKey(XK_Shift_L, false);
    typistTap(XK_F5);
    typistKey(XK_Alt_L, true);
    typistTap(XK_x);
    typistKey(XK_Alt_L, false);
    // A makes 2 events, Shift with B 4, F5 2 and Alt with X 4, which is 12.
    ASSERT_TRUE(waitUntil([&] { return recorded.size() >= 12; }, [&] { step(); }));

    struct Expected {
        std::uint16_t message;
        std::uint8_t vk;
        KeySym keysym;
    };
    // While Alt is down the messages are the SYS kind, for Alt's own press as well as for X. Alt's
    // release after X is a plain WM_KEYUP again.
    const Expected expected[] = {
        {WM_KEYDOWN, 'A', XK_a},    {WM_KEYUP, 'A', XK_a},    {WM_KEYDOWN, 0x10, XK_Shift_L},
        {WM_KEYDOWN, 'B', XK_b},    {WM_KEYUP, 'B', XK_b},    {WM_KEYUP, 0x10, XK_Shift_L},
        {WM_KEYDOWN, 0x74, XK_F5},  {WM_KEYUP, 0x74, XK_F5},  {WM_SYSKEYDOWN, 0x12, XK_Alt_L},
        {WM_SYSKEYDOWN, 'X', XK_x}, {WM_SYSKEYUP, 'X', XK_x}, {WM_KEYUP, 0x12, XK_Alt_L},
    };
    // Fatal, because the loop reads expected[] at each recorded index.
    ASSERT_EQ(recorded.size(), std::size(expected));
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(+recorded[i].message, +expected[i].message);
        EXPECT_EQ(recorded[i].paramL & 0xFF, expected[i].vk);
        // The low byte of paramL is the virtual key and the rest the scan code, which is the X
        // keycode less 8. Keycode 38 for A would give scan code 30, so paramL is 0x1E41.
        EXPECT_EQ(recorded[i].paramL >> 8, XKeysymToKeycode(m_typist, expected[i].keysym) - 8);
        EXPECT_EQ(+recorded[i].paramH, 1);
        if (i > 0) {
            // Equal times are allowed, since several keys can be handled within one millisecond.
            EXPECT_GE(+recorded[i].time, +recorded[i - 1].time);
        }
    }
    // Server times: XTEST stamps with the server's current time, which is close to the
    // time of a round trip now.
    Window root = DefaultRootWindow(m_typist);
    XEvent property;
    // Selected before the property changes, or the notification would never be sent to this
    // connection and XWindowEvent would block for good.
    XSelectInput(m_typist, root, PropertyChangeMask);
    // Appending zero bytes leaves the property's contents alone but still raises a PropertyNotify,
    // and that event carries the server's current time.
    XChangeProperty(m_typist, root, XA_CUT_BUFFER0, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XWindowEvent(m_typist, root, PropertyChangeMask, &property);
    // The subtraction is unsigned, so a recorded time later than the server's own would wrap to a
    // huge number and fail as well.
    EXPECT_LE(property.xproperty.time - recorded.back().time, 5000u);
}

TEST_F(X11InputPortTest, PlaysKeysIntoTheFocusedClientInOrder) {
    // "Hi, 5@x!" with the US pairs of the character table.
    auto events = typingText({{'H', true},
                              {'I', false},
                              {0xBC, false},
                              {0x20, false},
                              {'5', false},
                              {'2', true},
                              {'X', false},
                              {'1', true}});
    play(events);
    // Eight characters plus three Shift presses, for H, @ and !, make 11; the client counts
    // modifier presses too.
    ASSERT_TRUE(waitUntil([&] { return m_client->keyPresses() >= 11; }, [&] { step(); }));
    EXPECT_EQ(m_client->text(), "Hi, 5@x!");
}

TEST_F(X11InputPortTest, PlaybackTypesTheSameCharactersUnderOtherLayouts) {
    // Every character of the table that a US keyboard types, on layouts that move or lack them.
    const std::vector<std::pair<std::uint8_t, bool>> keys = {
        {'Z', false},  {'Y', true},  {'Q', false},  {'A', false},  {'M', true},   {'W', false},
        {'1', false},  {'2', true},  {'0', false},  {'7', true},   {0xBA, false}, {0xBA, true},
        {0xBF, false}, {0xBF, true}, {0xDB, false}, {0xDD, true},  {0xDC, false}, {0xC0, true},
        {0xBD, false}, {0xBB, true}, {0xDE, true},  {0xBE, false}, {0x20, false}, {0x09, false},
    };
    const std::string expected = "zYqaMw1@0&;:/?[}\\~-+\". \t";
    for (const char* layout : {"de", "fr", "us"}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(s_display->setLayout(layout));
        // The port reads the new mapping before it types.
        quietPeriodAfterSync({m_typist}, [&] { step(); });
        // Drops the previous layout's text, which would otherwise satisfy the wait below before
        // anything new had arrived.
        m_client->clear();
        play(typingText(keys));
        ASSERT_TRUE(waitUntil([&] { return m_client->text().size() >= expected.size(); }, [&] { step(); }));
        EXPECT_EQ(m_client->text(), expected);
    }
}

TEST_F(X11InputPortTest, AKeyHeldByPlaybackTypesOnlyTheRepeatsItPlays) {
    // Q held for a second, well past the server's repeat delay.
    const std::vector<EventMsg> events = typing({{'Q', true}, {'Q', false}});
    std::size_t next = 0;
    std::uint32_t releaseDue = 0;
    HookHandle hook = 0;
    // The press is due at once. For the release the procedure returns the milliseconds still to
    // wait, so the port holds Q down until they have passed.
    hook = m_port->installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
        if (code == HC_GETNEXT) {
            *event = events[next];
            if (next == 0)
                return 0;
            const std::uint32_t now = m_clock.tickCount();
            // Zero marks a deadline not yet set. It is fixed the first time the release is asked
            // for, and later questions get only the rest: 400 ms in, the answer is 600.
            if (releaseDue == 0)
                releaseDue = now + 1000;
            // Past the deadline the unsigned difference would wrap to an enormous wait, so the
            // comparison turns it into 0.
            return releaseDue > now ? static_cast<LResult>(releaseDue - now) : 0;
        }
        if (code == HC_SKIP && ++next == events.size())
            m_port->removeHook(hook);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return !m_port->playbackHookInstalled(); }, [&] { step(); }));
    // Repeats still on their way to the client get time to arrive before the text is compared.
    quietPeriodAfterSync({m_client->connection()}, [&] { step(); });
    EXPECT_EQ(m_client->text(), "q");

    // The user's own keys still repeat once the playback is over.
    m_client->clear();
    typistKey(XK_k, true);
    // Only one press of K was sent, so a second one can come only from the server's own repeat.
    // The result is kept and checked after the release, so that K does not stay down on the shared
    // server.
    const bool repeated = waitUntil([&] { return m_client->keyPresses() >= 2; }, [&] { step(); });
    typistKey(XK_k, false);
    EXPECT_TRUE(repeated);
}

TEST_F(X11InputPortTest, GrabbedReturnReachesHooksButNotTheClient) {
    std::vector<std::pair<WParam, LParam>> seen;
    HookHandle keyboard = m_port->installKeyboardHook([&](int, WParam vk, LParam data) -> LResult {
        seen.push_back({vk, data});
        // The result is the same for both keys, yet K still reaches the client: what keeps Return
        // away is the grab, not this value.
        return 1;
    });
    ASSERT_TRUE(m_port->grabKey(VK_RETURN));
    typistTap(XK_Return);
    typistTap(XK_k);
    // Two keys with a press and a release each make the four hook calls. Waiting for K as well
    // gives Return, typed before it, its chance to show up in the client.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4 && m_client->keyPresses() >= 1; }, [&] { step(); }));
    EXPECT_EQ(m_client->text(), "k");
    ASSERT_EQ(seen[0].first, VK_RETURN);
    // A fresh press has neither bit set; the release that follows has both, because the key was
    // down before it.
    EXPECT_EQ(seen[0].second & (KeyDataPreviouslyDown | KeyDataReleased), 0);
    EXPECT_EQ(seen[1].second & (KeyDataPreviouslyDown | KeyDataReleased),
              KeyDataPreviouslyDown | KeyDataReleased);

    // With the grab given back the same key must type again, which shows that releaseKey() undoes
    // grabKey().
    m_port->releaseKey(VK_RETURN);
    m_port->removeHook(keyboard);
    m_client->clear();
    typistTap(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return m_client->keyPresses() >= 1; }, [&] { step(); }));
    EXPECT_EQ(m_client->text(), "\r");
}

TEST_F(X11InputPortTest, CtrlBreakIsPressedSinceLastReadUntilRead) {
    // Ctrl may come up before Break does; the release still belongs to Break.
    for (bool ctrlUpFirst : {false, true}) {
        SCOPED_TRACE(ctrlUpFirst);
        // Reading clears the pressed mark, so a Break left over from the previous round does not
        // count in this one.
        m_port->asyncKeyState(VK_CANCEL);
        typistKey(XK_Control_L, true);
        typistKey(XK_Pause, true);
        if (ctrlUpFirst)
            typistKey(XK_Control_L, false);
        typistKey(XK_Pause, false);
        if (!ctrlUpFirst)
            typistKey(XK_Control_L, false);
        // The hook goes in after the keys were sent and still gets them, because the port passes
        // them on only when step() runs the loop.
        std::vector<EventMsg> recorded;
        HookHandle hook = m_port->installJournalRecordHook([&](int, WParam, EventMsg* event) -> LResult {
            recorded.push_back(*event);
            return 0;
        });
        ASSERT_TRUE(waitUntil([&] { return recorded.size() >= 4; }, [&] { step(); }));
        // Event 0 is the Ctrl press. Pause pressed under it is reported as VK_CANCEL rather than
        // as Pause.
        EXPECT_EQ(recorded[1].paramL & 0xFF, VK_CANCEL);
        // With Break released first the order is Ctrl down, Break down, Break up, Ctrl up, so its
        // release is event 2. With Ctrl up first it moves to 3, and must still be VK_CANCEL
        // although Ctrl is no longer held.
        const std::size_t breakUp = ctrlUpFirst ? 3 : 2;
        EXPECT_EQ(+recorded[breakUp].message, WM_KEYUP);
        EXPECT_EQ(recorded[breakUp].paramL & 0xFF, VK_CANCEL);
        // Kept in a variable because the read itself clears the mark; a second call would already
        // answer false, as the check after it expects.
        AsyncKeyState first = m_port->asyncKeyState(VK_CANCEL);
        EXPECT_FALSE(first.down);
        EXPECT_TRUE(first.pressedSinceLastRead);
        EXPECT_FALSE(m_port->asyncKeyState(VK_CANCEL).pressedSinceLastRead);
        m_port->removeHook(hook);
    }
}

// The server passes the stream on only when it next writes to some client, so a release it has
// handled can sit unseen; the player must not take the key for held meanwhile.
TEST_F(X11InputPortTest, CtrlBreakReadsUpOnceTheServerHasLetGoOfIt) {
    for (bool released : {true, false}) {
        SCOPED_TRACE(released);
        typistKey(XK_Control_L, true);
        typistKey(XK_Pause, true);
        // XSync returns once the server has handled the requests, which a mere flush does not
        // promise.
        XSync(m_typist, False);
        ASSERT_TRUE(waitUntil([&] { return m_port->asyncKeyState(VK_CANCEL).down; }, [&] { step(); }));
        if (released) {
            typistKey(XK_Pause, false);
            typistKey(XK_Control_L, false);
        }
        // Handled by the server, but the loop does not run, so the port has not read it.
        XSync(m_typist, False);
        // On the first round both keys are up at the server and the answer must be up, though the
        // loop has not run since. On the second they are still held, so an answer of up regardless
        // of the server would fail.
        EXPECT_EQ(m_port->asyncKeyState(VK_CANCEL).down, !released);
        // The round that kept the keys down lets go of them here, so that they do not stay pressed
        // on the shared server.
        if (!released) {
            typistKey(XK_Pause, false);
            typistKey(XK_Control_L, false);
        }
        XSync(m_typist, False);
        ASSERT_TRUE(waitUntil([&] { return !m_port->asyncKeyState(VK_CANCEL).down; }, [&] { step(); }));
    }
}

TEST_F(X11InputPortTest, PlayedEventsAreNotOfferedAsTheUsersKeys) {
    int offered = 0;
    m_port->installKeyboardHook([&](int, WParam, LParam) -> LResult {
        ++offered;
        return 0;
    });
    // The client receives this Q like any other key, so its arrival proves the playback took place
    // while the count stays at 0.
    play(typingText({{'Q', false}}));
    ASSERT_TRUE(waitUntil([&] { return m_client->keyPresses() >= 1; }, [&] { step(); }));
    quietPeriodAfterSync({m_client->connection()}, [&] { step(); });
    EXPECT_EQ(offered, 0);
    // A real key must raise the count by its press and release. Without this step a hook that is
    // never called would pass the test too.
    typistTap(XK_q);
    ASSERT_TRUE(waitUntil([&] { return offered >= 2; }, [&] { step(); }));
}

TEST_F(X11InputPortTest, ButtonsAndMovesCarryRootCoordinates) {
    std::vector<EventMsg> recorded;
    m_port->installJournalRecordHook([&](int, WParam, EventMsg* event) -> LResult {
        recorded.push_back(*event);
        return 0;
    });
    // Over the client, which selects pointer events: the server passes recorded events on
    // when it flushes output to some client.
    XTestFakeMotionEvent(m_typist, 0, 120, 70, CurrentTime);
    // X button 3 is the right one, hence the WM_RBUTTON messages. The button requests name no
    // position, so the coordinates checked below are where the motion left the pointer.
    XTestFakeButtonEvent(m_typist, 3, True, CurrentTime);
    XTestFakeButtonEvent(m_typist, 3, False, CurrentTime);
    XFlush(m_typist);
    ASSERT_TRUE(waitUntil([&] { return recorded.size() >= 3; }, [&] { step(); })) << recorded.size();
    EXPECT_EQ(+recorded[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(+recorded[1].message, WM_RBUTTONDOWN);
    EXPECT_EQ(+recorded[2].message, WM_RBUTTONUP);
    for (const EventMsg& event : recorded) {
        EXPECT_EQ(+event.paramL, 120);
        EXPECT_EQ(+event.paramH, 70);
    }
}

// Over the bare root no client selects the moves, and the server keeps them from the RECORD
// stream until it next writes to some client; while a hook watches, the port makes it write.
TEST_F(X11InputPortTest, MovesOverTheBareRootReachTheRecordHook) {
    std::vector<EventMsg> recorded;
    m_port->installJournalRecordHook([&](int, WParam, EventMsg* event) -> LResult {
        recorded.push_back(*event);
        return 0;
    });
    XTestFakeMotionEvent(m_typist, 0, 900, 600, CurrentTime);
    XFlush(m_typist);
    ASSERT_TRUE(waitUntil([&] { return !recorded.empty(); }, [&] { step(); }));
    // The last event is the one compared, so an earlier move in the stream does no harm.
    EXPECT_EQ(+recorded.back().message, WM_MOUSEMOVE);
    EXPECT_EQ(+recorded.back().paramL, 900);
    EXPECT_EQ(+recorded.back().paramH, 600);
}

TEST_F(X11InputPortTest, ShellHookHearsOfTopLevelWindows) {
    Window window = 0;
    std::vector<int> codes;
    m_port->installShellHook([&](int code, WParam created, LParam) -> LResult {
        // Other windows on the display may be reported as well, so only this one is counted. The
        // id is still 0 when the hook is installed, but it is captured by reference and filled in
        // before step() next runs.
        if (created == window)
            codes.push_back(code);
        return 0;
    });
    // The window is never mapped: creation alone is enough for the hook to hear of it.
    window = XCreateSimpleWindow(m_typist, DefaultRootWindow(m_typist), 0, 0, 50, 50, 0, 0, 0);
    XSync(m_typist, False);
    // The creation is waited for before the window is destroyed, so the two reports are checked
    // one at a time and in order.
    ASSERT_TRUE(waitUntil([&] { return codes.size() >= 1; }, [&] { step(); }));
    XDestroyWindow(m_typist, window);
    XSync(m_typist, False);
    ASSERT_TRUE(waitUntil([&] { return codes.size() >= 2; }, [&] { step(); }));
    EXPECT_EQ(codes, (std::vector<int>{HSHELL_WINDOWCREATED, HSHELL_WINDOWDESTROYED}));
}

} // namespace
} // namespace tarv::test
