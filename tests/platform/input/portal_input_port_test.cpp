// The input port through the RemoteDesktop portal, against a portal of the test on a private
// session bus: the session's set-up, refusals, the restore token and what each record sends.
#include "platform/core/fake/virtual_time.h"
#include "platform/input/injecting_input_port.h"
#include "platform/input/portal/portal_injector.h"
#include "platform/input/portal/remote_desktop.h"
#include "tests/support/fake_remote_desktop_portal.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace tarv::test {
namespace {

using Portal = FakeRemoteDesktopPortal;
using namespace std::chrono_literals;

// Packs the virtual key into the low byte and the scan code into the high one; a scan code of 0
// makes it a compiled key.
EventMsg keyEvent(std::uint16_t message, std::uint8_t virtualKey, std::uint8_t scanCode) {
    return EventMsg{message, static_cast<std::uint16_t>(virtualKey | (scanCode << 8)), 1, 0};
}

// Coordinates are stored as 16-bit unsigned values, as the record has them.
EventMsg mouseEvent(std::uint16_t message, int x, int y) {
    return EventMsg{message, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0};
}

// Searching backwards from position 0 can match at the very start alone, which makes this a prefix
// test.
bool isNotify(const Portal::Call& call) {
    return call.member.rfind("Notify", 0) == 0;
}

// Leaves out the set-up and closing calls, so tests can count what was played without knowing how
// the session came about.
std::vector<Portal::Call> notifications(const Portal& portal) {
    std::vector<Portal::Call> found;
    for (const Portal::Call& call : portal.calls()) {
        if (isNotify(call))
            found.push_back(call);
    }
    return found;
}

// One line per call, the member and its arguments separated by spaces, such as
// "NotifyKeyboardKeycode 30 1" for a press of key 30.
std::string text(const Portal::Call& call) {
    std::string line = call.member;
    for (const std::string& argument : call.arguments)
        line += " " + argument;
    return line;
}

std::vector<std::string> notificationTexts(const Portal& portal) {
    std::vector<std::string> lines;
    for (const Portal::Call& call : notifications(portal))
        lines.push_back(text(call));
    return lines;
}

// Later calls replace earlier ones, so after a second set-up this gives the newest. The result is
// empty if the member was not called; tests dereference it directly where a finished play shows
// that the call was made.
std::optional<Portal::Call> lastCall(const Portal& portal, const std::string& member) {
    std::optional<Portal::Call> found;
    for (const Portal::Call& call : portal.calls()) {
        if (call.member == member)
            found = call;
    }
    return found;
}

int count(const std::vector<std::string>& members, const std::string& member) {
    return static_cast<int>(std::count(members.begin(), members.end(), member));
}

class PortalInputPortTest : public ::testing::Test {
  protected:
    // Keys go by the layout's keymap, or without one by scan code and keysym.
    std::unique_ptr<InputPortBase> open(const char* layout = nullptr,
                                        std::chrono::milliseconds consentWait = 10s,
                                        const std::function<void(portal::PortalSettings&)>& more = {}) {
        // Opens a port whose token file, consent wait and messages belong to the test. A failure
        // is reported as an expectation and returned as null, so the callers assert the pointer.
        portal::PortalSettings settings;
        settings.tokenPath = tokenPath();
        settings.consentWait = consentWait;
        if (layout) {
            auto keymap = xkb::Keymap::fromNames({layout, "", ""});
            EXPECT_TRUE(keymap.ok());
            // Left unset when no layout is named, and keys then go by scan code or keysym.
            if (keymap.ok())
                settings.keymap = std::move(keymap.value());
        }
        // Collects what the user would be told, so that tests can check both the wording and how
        // often it is said.
        settings.say = [this](const std::string& line) { m_said.push_back(line); };
        // Runs after the defaults are set, so a test can replace them as well as add to them.
        if (more)
            more(settings);
        auto injector = portal::openPortalInjector(std::move(settings));
        EXPECT_TRUE(injector.ok()) << (injector.ok() ? "" : injector.error().message);
        if (!injector.ok())
            return nullptr;
        return std::make_unique<InjectingInputPort>(m_loop, m_loop.clock(), std::move(injector.value()));
    }

    // Plays the events, all due at once, and waits until the portal has as many notifications as
    // it is to have then.
    void play(InputPortBase& port, const std::vector<EventMsg>& events, const Portal& portal,
              std::size_t notificationsAfter) {
        // Shared with the hook by reference. The hook removes itself at the last skip, before
        // these go out of scope.
        std::size_t next = 0;
        HookHandle hook = 0;
        hook = port.installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
            // There is no check for the end here: the hook is removed with the last record, so
            // next stays in range as long as the list holds at least one event.
            if (code == HC_GETNEXT)
                *event = events[next];
            // Counts on at each skip and takes the hook out when the count reaches the number of
            // events. For kTypeA that is the second skip.
            if (code == HC_SKIP && ++next == events.size())
                port.removeHook(hook);
            return 0;
        });
        m_loop.pump();
        EXPECT_FALSE(port.playbackHookInstalled());
        // The calls reach the portal over the bus, so they may arrive after the pump returns. The
        // wait ends once enough are there, and the exact comparison below then catches any surplus
        // that has arrived. The number covers the portal's whole life, not this play alone.
        EXPECT_TRUE(waitFor([&] { return notifications(portal).size() >= notificationsAfter; }))
            << notifications(portal).size() << " notifications";
        EXPECT_EQ(notifications(portal).size(), notificationsAfter);
    }

    // The file sits in a subdirectory that the fixture does not create, so storing a token also
    // needs the directory to be made.
    std::string tokenPath() const { return m_scratch.file("data/remote-desktop.token"); }

    ScratchDirectory m_scratch;
    fake::VirtualEventLoop m_loop;
    std::vector<std::string> m_said;
};

// One press and one release of a key, so a play of it adds two notifications.
const std::vector<EventMsg> kTypeA = {keyEvent(WM_KEYDOWN, 'A', 30), keyEvent(WM_KEYUP, 'A', 30)};

// Two plays through one port share one session: the portal sees a single Start, and the second
// play adds its two keys to the first two, giving four.
TEST_F(PortalInputPortTest, TheSessionIsSetUpOnceAtTheFirstPlayThenKeysGoInOrder) {
    Portal portal({});
    ASSERT_TRUE(portal.ready());
    auto port = open();
    ASSERT_TRUE(port);
    EXPECT_TRUE(portal.calls().empty()) << "no dialog before a macro plays";
    play(*port, kTypeA, portal, 2);
    play(*port, {keyEvent(WM_KEYDOWN, 'B', 48), keyEvent(WM_KEYUP, 'B', 48)}, portal, 4);

    const std::vector<std::string> members = portal.members();
    ASSERT_GE(members.size(), 3u);
    // The order is fixed by the portal: devices are selected on a session that exists, and Start
    // comes after the selection.
    EXPECT_EQ(std::vector<std::string>(members.begin(), members.begin() + 3),
              (std::vector<std::string>{"CreateSession", "SelectDevices", "Start"}));
    EXPECT_EQ(count(members, "Start"), 1);
    EXPECT_EQ(notificationTexts(portal),
              (std::vector<std::string>{"NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0",
                                        "NotifyKeyboardKeycode 48 1", "NotifyKeyboardKeycode 48 0"}));
    const Portal::Call create = *lastCall(portal, "CreateSession");
    EXPECT_FALSE(create.options.at("handle_token").empty());
    EXPECT_FALSE(create.options.at("session_handle_token").empty());
    const Portal::Call select = *lastCall(portal, "SelectDevices");
    // The device types are bits, keyboard 1 and pointer 2, so 3 asks for both.
    EXPECT_EQ(select.options.at("types"), "3");
    EXPECT_EQ(select.arguments.at(0), lastCall(portal, "Start")->arguments.at(0)) << "one session throughout";
    EXPECT_TRUE(m_said.empty());
    // Destroying the port has to close the session. The call travels over the bus, hence the wait.
    port.reset();
    EXPECT_TRUE(waitFor([&] { return lastCall(portal, "Close").has_value(); }))
        << "the session ends with the port";
}

// A token brings the consent back from portal version 2 on; each Start spends it and hands out
// the next one, which replaces it in a file for the owner alone.
TEST_F(PortalInputPortTest, TheRestoreTokenIsOfferedKeptPrivateAndReplacedAtEveryStart) {
    // The two sides of the length limit: 4096 characters are still offered as a token, 4097 are
    // not. The newline at the end of the file does not count.
    const std::string longest(4096, 't');
    const std::string tooLong(4097, 't');
    struct Case {
        const char* name;
        std::uint32_t version;
        std::optional<std::string> before; // the file's content; none: no file
        bool handsOutTokens;
        std::optional<std::string> offered; // the restore_token option; none: not sent
        // Whether persist_mode is sent, with the value 2, which asks for a consent that lasts
        // until it is revoked. Version 1 gets no such option.
        bool persists;
        // What the file holds after the play; none means that it is gone. A token that was offered
        // is spent, so when Start returns no new one the old file must not stay behind.
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"version 1 neither offers nor keeps", 1, "old\n", true, std::nullopt, false, "old\n"},
        {"version 2 without a file", 2, std::nullopt, true, std::nullopt, true, "token-1\n"},
        {"version 2 offers the kept token", 2, "old\n", true, "old", true, "token-1\n"},
        {"a later version as version 2", 3, "old\n", true, "old", true, "token-1\n"},
        {"a spent token with none to follow", 2, "old\n", false, "old", true, std::nullopt},
        {"control characters are no token", 2,
         "a\x01"
         "b\n",
         true, std::nullopt, true, "token-1\n"},
        {"the longest token", 2, longest + "\n", true, longest, true, "token-1\n"},
        {"a file longer than a token", 2, tooLong + "\n", true, std::nullopt, true, "token-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a token, which would be offered here and spoil the cases
        // that start without a file.
        std::filesystem::remove_all(m_scratch.file("data"));
        if (c.before) {
            std::filesystem::create_directories(m_scratch.file("data"));
            writeBytes(tokenPath(), std::vector<std::uint8_t>(c.before->begin(), c.before->end()));
        }
        Portal::Behaviour behaviour;
        behaviour.version = c.version;
        behaviour.handsOutTokens = c.handsOutTokens;
        Portal portal(behaviour);
        ASSERT_TRUE(portal.ready());
        auto port = open();
        ASSERT_TRUE(port);
        play(*port, kTypeA, portal, 2);
        // The two key notifications have arrived by now, so the device selection before them must
        // have been recorded.
        const Portal::Call select = *lastCall(portal, "SelectDevices");
        const auto offered = select.options.find("restore_token");
        // A missing option becomes an empty optional, which keeps "not sent" apart from "sent as
        // an empty string".
        EXPECT_EQ(offered != select.options.end() ? std::optional<std::string>(offered->second)
                                                  : std::nullopt,
                  c.offered);
        EXPECT_EQ(select.options.count("persist_mode") ? select.options.at("persist_mode") : "",
                  c.persists ? "2" : "");
        const bool exists = std::filesystem::exists(tokenPath());
        EXPECT_EQ(exists ? std::optional<std::string>(readText(tokenPath())) : std::nullopt, c.after);
        // In the version 1 case the file is the one the test wrote itself, so its mode says
        // nothing about how the port stores a token.
        if (exists && c.after && c.version >= 2) {
            struct stat status {};
            ASSERT_EQ(stat(tokenPath().c_str(), &status), 0);
            // The mask drops the file type bits and leaves the permissions: read and write for the
            // owner, nothing for others.
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
        EXPECT_TRUE(m_said.empty());
    }
}

// Run 1 offers nothing and stores token-1, run 2 offers token-1 and stores token-2, and run 3
// offers token-2. The port is rebuilt on each pass, so the file alone carries the token over.
TEST_F(PortalInputPortTest, TheNextProgramRunOffersTheTokenTheLastStartHandedOut) {
    Portal::Behaviour behaviour;
    behaviour.version = 2;
    Portal portal(behaviour);
    ASSERT_TRUE(portal.ready());
    for (int run = 1; run <= 3; ++run) {
        auto port = open();
        ASSERT_TRUE(port);
        // One portal serves all the runs, so its notifications add up: 2, 4, then 6.
        play(*port, kTypeA, portal, 2u * run);
        const Portal::Call select = *lastCall(portal, "SelectDevices");
        EXPECT_EQ(select.options.count("restore_token") ? select.options.at("restore_token") : "",
                  run == 1 ? "" : "token-" + std::to_string(run - 1));
        EXPECT_EQ(readText(tokenPath()), "token-" + std::to_string(run) + "\n");
    }
}

TEST_F(PortalInputPortTest, ARefusalIsSaidOnceDropsThePlayAndIsAskedAgainAtTheNextPlay) {
    struct Case {
        const char* name;
        // Response codes of the portal's requests: 0 grants, 1 means that the user cancelled, 2
        // that it ended in another way.
        std::uint32_t createSession, selectDevices, start;
        const char* said;
    };
    const Case cases[] = {
        {"no session", 2, 0, 0, "refused a remote desktop session"},
        {"no devices", 0, 2, 0, "refused the keyboard and pointer"},
        {"the user said no", 0, 0, 1, "the user did not allow"},
        {"the desktop failed", 0, 0, 2, "could not start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_said.clear();
        Portal::Behaviour refusing;
        refusing.createSession = c.createSession;
        refusing.selectDevices = c.selectDevices;
        refusing.start = c.start;
        Portal portal(refusing);
        ASSERT_TRUE(portal.ready());
        auto port = open();
        ASSERT_TRUE(port);
        // Four records, so that a port asking again at each key would show up as several sessions
        // or several messages.
        play(*port, {kTypeA[0], kTypeA[1], kTypeA[0], kTypeA[1]}, portal, 0);
        ASSERT_EQ(m_said.size(), 1u);
        EXPECT_NE(m_said[0].find(c.said), std::string::npos) << m_said[0];
        const int createsBefore = count(portal.members(), "CreateSession");
        EXPECT_EQ(createsBefore, 1) << "asked once in one play";

        // The portal grants everything from here on. The port is the same one, so it must not have
        // kept the refusal beyond the play that met it.
        portal.setBehaviour({});
        play(*port, kTypeA, portal, 2);
        // The dropped play sent nothing: the only keys follow the second set-up.
        const std::vector<std::string> members = portal.members();
        EXPECT_EQ(count(members, "CreateSession"), 2);
        // Counted from the end, the release is at 0, the press at 1 and the last Start at 2. A
        // larger distance would mean that keys of the dropped play were sent late.
        const auto start = std::find(members.rbegin(), members.rend(), "Start");
        EXPECT_EQ(std::distance(members.rbegin(), start), 2) << "both keys after the last Start";
    }
}

// Start is left without an answer. The port has to give up after its wait, say so once, drop the
// keys and close the pending request, which is what takes the dialog off the screen.
TEST_F(PortalInputPortTest, AConsentNeverGivenRunsOutAndTakesItsDialogAway) {
    Portal::Behaviour hanging;
    hanging.startHangs = true;
    Portal portal(hanging);
    ASSERT_TRUE(portal.ready());
    // A short wait, so that the test does not sit through the ten seconds used elsewhere.
    auto port = open(nullptr, 300ms);
    ASSERT_TRUE(port);
    play(*port, kTypeA, portal, 0);
    ASSERT_EQ(m_said.size(), 1u);
    EXPECT_NE(m_said[0].find("did not answer Start"), std::string::npos) << m_said[0];
    EXPECT_TRUE(waitFor([&] { return lastCall(portal, "Request.Close").has_value(); }));
}

// The desktop closes its consent dialog after the portal has answered Start; keys sent before
// the keyboard is back on the macro's window would go to the dialog.
TEST_F(PortalInputPortTest, AfterTheConsentKeysWaitForTheKeyboardToComeBackToTheirWindow) {
    constexpr std::uint64_t kTarget = 7;
    constexpr std::uint64_t kDialog = 9;
    struct Case {
        const char* name;
        std::vector<std::uint64_t> focus; // each look's answer; the last one stays
        int pauses;
        bool said;
    };
    // The first look comes before Start and notes the window to wait for; the rest come after it.
    // In the first case they see 9, 9, 9 and then 7, with one pause after each wrong window, so
    // three pauses. When the first look finds no window (0), there is nothing to wait for.
    const Case cases[] = {
        {"back after three looks", {kTarget, kDialog, kDialog, kDialog, kTarget}, 3, false},
        {"back at once", {kTarget, kTarget}, 0, false},
        // 50 ms: five looks 10 ms apart, then it plays on.
        {"never back", {kTarget, kDialog}, 5, true},
        {"no window had it", {0, kDialog}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_said.clear();
        Portal portal({});
        ASSERT_TRUE(portal.ready());
        // The callbacks below write to these locals through references. The port is declared after
        // them and so destroyed before them.
        std::size_t looks = 0;
        int pauses = 0;
        std::vector<std::size_t> sentAtLook; // the keys the portal had at each look after Start
        auto port = open(nullptr, 10s, [&](portal::PortalSettings& settings) {
            settings.focusReturnWait = 50ms;
            settings.focusedWindow = [&] {
                // The look before Start is left out, as it belongs to no wait. The later ones note
                // how many keys had been sent by then.
                if (looks > 0)
                    sentAtLook.push_back(notifications(portal).size());
                // Looks beyond the end of the list repeat its last answer, so {7, 9} reads as the
                // dialog keeping the keyboard for good.
                const std::uint64_t window = c.focus[std::min(looks, c.focus.size() - 1)];
                ++looks;
                return window;
            };
            // Counts the pause without sleeping, so running through the whole wait costs the test
            // no time.
            settings.pause = [&](std::chrono::milliseconds) { ++pauses; };
        });
        ASSERT_TRUE(port);
        play(*port, kTypeA, portal, 2);
        EXPECT_EQ(pauses, c.pauses);
        // Every entry must be zero: the number of zeros has to equal the number of looks noted.
        EXPECT_EQ(std::count(sentAtLook.begin(), sentAtLook.end(), 0u), std::ssize(sentAtLook))
            << "no key before the focus came back or the wait ran out";
        EXPECT_EQ(m_said.size(), c.said ? 1u : 0u);
        if (c.said && !m_said.empty()) {
            EXPECT_NE(m_said[0].find("did not come back"), std::string::npos) << m_said[0];
        }
        // The next play has its session: nothing more to wait for.
        const std::size_t looksBefore = looks;
        play(*port, kTypeA, portal, 4);
        EXPECT_EQ(looks, looksBefore);
    }
}

// The keymap comes first when there is one. Under "de", 'Y' recorded at scan 21 goes out as key
// 44, where German has that letter. Without a keymap a scan code is used as it stands, and a key
// without one is sent as a keysym, 97 being the lower-case 'a'.
TEST_F(PortalInputPortTest, KeysGoByTheUsersKeymapElseByScanCodeOrKeysym) {
    struct Case {
        const char* name;
        const char* layout; // nullptr: no keymap
        std::uint8_t virtualKey, scanCode;
        const char* sent;
    };
    const Case cases[] = {
        {"no keymap: a recorded key by its scan code", nullptr, 'A', 30, "NotifyKeyboardKeycode 30"},
        {"no keymap: a compiled key by its keysym", nullptr, 'A', 0, "NotifyKeyboardKeysym 97"},
        {"the recorded key where the keymap has it", "us", 'A', 30, "NotifyKeyboardKeycode 30"},
        {"a compiled key found in the keymap", "us", 'A', 0, "NotifyKeyboardKeycode 30"},
        {"a key the layout has moved", "de", 'Y', 21, "NotifyKeyboardKeycode 44"},
        {"a virtual key with neither key nor keysym", "us", VK_F24 + 1, 0, ""},
    };
    Portal portal({});
    ASSERT_TRUE(portal.ready());
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = open(c.layout);
        ASSERT_TRUE(port);
        // An empty text means that the case sends nothing; otherwise a press and a release are
        // expected.
        const std::size_t expected = *c.sent ? 2 : 0;
        // A key everyone has follows, so that nothing before it shows that the case sent nothing.
        play(*port,
             {keyEvent(WM_KEYDOWN, c.virtualKey, c.scanCode), keyEvent(WM_KEYUP, c.virtualKey, c.scanCode),
              keyEvent(WM_KEYDOWN, VK_RETURN, 28), keyEvent(WM_KEYUP, VK_RETURN, 28)},
             portal, sent + expected + 2);
        const std::vector<std::string> lines = notificationTexts(portal);
        if (expected) {
            EXPECT_EQ(lines[sent], std::string(c.sent) + " 1");
            EXPECT_EQ(lines[sent + 1], std::string(c.sent) + " 0");
        }
        // Return has to stand right after the lines of the case, or at their place if there are
        // none, which shows that an unknown key left nothing behind.
        EXPECT_EQ(lines[sent + expected], "NotifyKeyboardKeycode 28 1");
        sent += expected + 2;
    }
}

// A compiled macro's '@' is Shift+2 as on a US keyboard, and AltGr+Q in the German layout: the
// played Shift goes up around it, AltGr down, and both are as the macro had them afterwards.
TEST_F(PortalInputPortTest, AKeyGetsTheModifiersItsLevelNeedsAndThePlayedOnesBack) {
    Portal portal({});
    ASSERT_TRUE(portal.ready());
    auto port = open("de");
    ASSERT_TRUE(port);
    // Four records give eight calls. At the press of '2', Shift (42) goes up, AltGr (100) down, Q
    // (16) down, AltGr up and Shift down again. The modifiers are thus back before key 16 is
    // released, and the macro's own Shift release comes last.
    play(*port,
         {keyEvent(WM_KEYDOWN, VK_SHIFT, 42), keyEvent(WM_KEYDOWN, '2', 0), keyEvent(WM_KEYUP, '2', 0),
          keyEvent(WM_KEYUP, VK_SHIFT, 42)},
         portal, 8);
    EXPECT_EQ(notificationTexts(portal),
              (std::vector<std::string>{"NotifyKeyboardKeycode 42 1", "NotifyKeyboardKeycode 42 0",
                                        "NotifyKeyboardKeycode 100 1", "NotifyKeyboardKeycode 16 1",
                                        "NotifyKeyboardKeycode 100 0", "NotifyKeyboardKeycode 42 1",
                                        "NotifyKeyboardKeycode 16 0", "NotifyKeyboardKeycode 42 0"}));
}

TEST_F(PortalInputPortTest, WhatAMacroLeftDownGoesUpWhenItStops) {
    Portal portal({});
    ASSERT_TRUE(portal.ready());
    auto port = open("us");
    ASSERT_TRUE(port);
    // Two presses are played but four notifications expected: the other two are the releases the
    // port sends when playback ends.
    play(*port, {keyEvent(WM_KEYDOWN, VK_CONTROL, 29), keyEvent(WM_KEYDOWN, 'C', 46)}, portal, 4);
    const std::vector<std::string> lines = notificationTexts(portal);
    // Skips the two presses. Control comes up before C, in the order they were pressed.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"NotifyKeyboardKeycode 29 0", "NotifyKeyboardKeycode 46 0"}));
}

// Without a screen-cast stream the portal moves the pointer only by steps: each play starts in the
// corner, where the steps count from.
TEST_F(PortalInputPortTest, MouseRecordsMoveFromTheCornerByStepsAndPressEvdevButtons) {
    Portal portal({});
    ASSERT_TRUE(portal.ready());
    auto port = open();
    ASSERT_TRUE(port);
    // Positions are absolute, while the portal gets the difference from the last one. The left
    // button's release at 110,60 after 100,50 sends a step of 10,10, and going on to 5,6 sends
    // -105,-54. A record at the place the pointer already has sends no motion, and the double
    // click, which is no press of its own, sends nothing at all here.
    const std::vector<EventMsg> clicks = {
        mouseEvent(WM_MOUSEMOVE, 100, 50),  mouseEvent(WM_LBUTTONDOWN, 100, 50),
        mouseEvent(WM_LBUTTONUP, 110, 60),  mouseEvent(WM_RBUTTONDOWN, 110, 60),
        mouseEvent(WM_RBUTTONUP, 110, 60),  mouseEvent(WM_MBUTTONDOWN, 5, 6),
        mouseEvent(WM_LBUTTONDBLCLK, 5, 6), mouseEvent(WM_MBUTTONUP, 5, 6),
    };
    // The first step is far larger than a screen, so the pointer stops in the top left corner
    // wherever it was. That makes 0,0 a known start for the steps after it.
    const std::vector<std::string> expected = {
        "NotifyPointerMotion -100000 -100000", "NotifyPointerMotion 100 50",   "NotifyPointerButton 272 1",
        "NotifyPointerMotion 10 10",           "NotifyPointerButton 272 0",    "NotifyPointerButton 273 1",
        "NotifyPointerButton 273 0",           "NotifyPointerMotion -105 -54", "NotifyPointerButton 274 1",
        "NotifyPointerButton 274 0",
    };
    play(*port, clicks, portal, expected.size());
    EXPECT_EQ(notificationTexts(portal), expected);
    // The second play goes to the corner again and does not count on from 5,6, since the user may
    // have moved the pointer in between. That makes two more notifications for one record.
    play(*port, {mouseEvent(WM_MOUSEMOVE, 7, 8)}, portal, expected.size() + 2);
    const std::vector<std::string> lines = notificationTexts(portal);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"NotifyPointerMotion -100000 -100000", "NotifyPointerMotion 7 8"}));
}

// Mouse records stand before and between the keys, so the test shows that dropping them neither
// stops the play nor disturbs the order of the keys. There are two of them but one message.
TEST_F(PortalInputPortTest, AKeyboardOnlyGrantTypesAndSaysOnceThatTheMouseIsLeftOut) {
    Portal::Behaviour keyboardOnly;
    keyboardOnly.grantedDevices = portal::kKeyboardDevice;
    Portal portal(keyboardOnly);
    ASSERT_TRUE(portal.ready());
    auto port = open();
    ASSERT_TRUE(port);
    play(*port, {mouseEvent(WM_MOUSEMOVE, 1, 2), kTypeA[0], mouseEvent(WM_LBUTTONDOWN, 1, 2), kTypeA[1]},
         portal, 2);
    EXPECT_EQ(notificationTexts(portal),
              (std::vector<std::string>{"NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0"}));
    ASSERT_EQ(m_said.size(), 1u);
    EXPECT_NE(m_said[0].find("keyboard only"), std::string::npos) << m_said[0];
}

// Waits on a connection of its own for the portal's Closed signal, which the bus hands to every
// subscriber together: once it is here, it is on its way to the port too.
bool waitForClosedSignal(Portal& portal) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0)
        return false;
    // Takes over the open connection so that it is flushed, closed and released on return.
    std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> bus(raw, &sd_bus_flush_close_unref);
    // A plain bool is enough, as the handler runs inside sd_bus_process on this same thread.
    bool closed = false;
    // Sender and path are left open, so a Closed from whichever session is taken. Without a slot
    // of its own, the match lasts as long as the connection.
    sd_bus_match_signal(
        bus.get(), nullptr, nullptr, nullptr, "org.freedesktop.portal.Session", "Closed",
        [](sd_bus_message*, void* userdata, sd_bus_error*) {
            *static_cast<bool*>(userdata) = true;
            // Zero lets the message go on to other handlers.
            return 0;
        },
        &closed);
    sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetId", nullptr, nullptr, ""); // the match is in place
    // Must come after the match is registered, since the bus does not keep signals for later
    // subscribers.
    portal.closeSessions();
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!closed && std::chrono::steady_clock::now() < end) {
        // A positive result means that something was handled and more may be queued, so process
        // again before waiting.
        if (sd_bus_process(bus.get(), nullptr) > 0)
            continue;
        // The time is in microseconds, so the loop wakes at least every 0.1 seconds to check the
        // deadline.
        sd_bus_wait(bus.get(), 100000);
    }
    return closed;
}

// The same port is used before and after the session ends. It has to notice the signal, say so
// once, and run the whole set-up a second time before the new keys, which bring the total to four.
TEST_F(PortalInputPortTest, ASessionTheDesktopEndedIsSetUpAgainAtTheNextKey) {
    Portal portal({});
    ASSERT_TRUE(portal.ready());
    auto port = open();
    ASSERT_TRUE(port);
    play(*port, kTypeA, portal, 2);
    // Without this wait the second play could start before the signal was on its way, and its keys
    // would go to the session that had just ended.
    ASSERT_TRUE(waitForClosedSignal(portal));
    play(*port, kTypeA, portal, 4);
    EXPECT_EQ(count(portal.members(), "CreateSession"), 2);
    EXPECT_EQ(count(portal.members(), "Start"), 2);
    ASSERT_EQ(m_said.size(), 1u);
    EXPECT_NE(m_said[0].find("ended the remote control session"), std::string::npos) << m_said[0];
}

// No portal is created here, so opening fails straight away with a message and does not put the
// failure off until the first play.
TEST_F(PortalInputPortTest, WithoutARemoteDesktopPortalOnTheBusThereIsNoPort) {
    auto injector = portal::openPortalInjector({});
    ASSERT_FALSE(injector.ok());
    EXPECT_NE(injector.error().message.find("no remote desktop"), std::string::npos)
        << injector.error().message;
}

} // namespace
} // namespace tarv::test
