// The KWin backends against a real headless KWin: its scripts list the windows of native
// programs with their processes and bring one forward; fake input is there for a program its
// desktop entry grants, and refused with the reason otherwise.
#include "platform/core/poll_event_loop.h"
#include "platform/input/kwin/kwin_fake_input.h"
#include "platform/shell/kwin/kwin_shell.h"
#include "platform/shell/program_file.h"
#include "tests/support/kwin_session.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace tarv::test {
namespace {

// Drives the KWin shell and fake input backends from inside the test process, each round in a
// KWinSession of its own. The session is built and ready before a backend is opened, and the
// PollEventLoop is declared between the two, so backends are destroyed before the loop and the
// session. Windows are matched to the programs started through the process ids that startClient
// returns. What KWin or a client does in its own time is polled with waitFor; ASSERT guards values
// that later lines dereference.
const std::string kTerminal = "/usr/bin/weston-terminal";

TEST(KWinBackends, ScriptsListNativeWindowsAndBringOneForward) {
    KWinSession session;
    ASSERT_TRUE(session.ready()) << session.log();
    PollEventLoop loop;
    std::vector<std::string> said;
    Result<std::unique_ptr<Shell>> opened =
        kwin::openKWinShell(loop, [&](const std::string& line) { said.push_back(line); });
    ASSERT_TRUE(opened) << opened.error().message;
    std::unique_ptr<Shell>& shell = *opened;

    // Its shell is one that ends when asked to (an interactive bash would not).
    const pid_t first = session.startClient(kTerminal, {"--shell=/bin/cat"});
    // The second terminal starts only once the first one's window is listed; started together,
    // either could show last and be the newest.
    ASSERT_TRUE(waitFor([&] { return shell->topLevelWindows().size() == 1; })) << session.log();
    const pid_t second = session.startClient(kTerminal, {"--shell=/bin/cat"});
    ASSERT_TRUE(waitFor([&] { return shell->activeWindow() != 0 && shell->topLevelWindows().size() == 2; }));

    std::vector<TopLevelWindow> windows = shell->topLevelWindows();
    ASSERT_EQ(windows.size(), 2u);
    for (const TopLevelWindow& window : windows) {
        EXPECT_EQ(window.programFile, kTerminal);
        EXPECT_TRUE(window.processId == first || window.processId == second) << window.processId;
    }
    // The list runs from the top of the stack down, so this holds once focus and stacking agree.
    ASSERT_TRUE(waitFor([&] { return shell->activeWindow() == shell->topLevelWindows().front().window; }))
        << "the newest is active and on top";
    // With two windows listed and the front one active, the last is the inactive one, so raising
    // it has to change both focus and order.
    const ShellWindow below = shell->topLevelWindows().back().window;
    // Starts empty so that a callback that never ran differs from one that reported false. Nothing
    // waits after bringForward, so the callback must have run by the time it returns.
    std::optional<bool> activated;
    shell->bringForward(below, [&](bool done) { activated = done; });
    EXPECT_EQ(activated, true);
    EXPECT_EQ(shell->activeWindow(), below);
    EXPECT_EQ(shell->topLevelWindows().front().window, below) << "raised as well";
    EXPECT_TRUE(shell->clientOrigin(below).has_value());
    EXPECT_TRUE(said.empty()) << said.front();
}

TEST(KWinBackends, FakeInputIsThereOnlyForAProgramItsDesktopEntryGrants) {
    // The test process itself is the client asking for fake input, so the grant and the expected
    // Exec line both name its own executable.
    const std::string self = programFileOf(getpid());
    for (bool granted : {true, false}) {
        KWinSession session(
            KWinSessionOptions{granted ? std::vector<std::string>{self} : std::vector<std::string>{}, {}});
        ASSERT_TRUE(session.ready()) << session.log();
        PollEventLoop loop;
        Result<std::unique_ptr<InputInjector>> opened = kwin::openKWinFakeInput(loop);
        EXPECT_EQ(opened.ok(), granted);
        if (granted) {
            if (opened) {
                EXPECT_EQ((*opened)->unavailableReason(), "");
            }
            continue;
        }
        // An unexpected success has no error to read; the comparison with granted has already
        // recorded the failure.
        if (opened)
            continue;
        const std::string& reason = opened.error().message;
        EXPECT_NE(reason.find("X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"), std::string::npos)
            << reason;
        EXPECT_NE(reason.find("Exec=" + self), std::string::npos) << reason;
    }
}

// Keys typed into a native window come out as the keymap's characters; a click lands at the place
// in the window that the window's origin in KWin's list puts it.
TEST(KWinBackends, FakeInputTypesAndClicksIntoANativeWindow) {
    KWinSession session(KWinSessionOptions{{programFileOf(getpid())}, {}});
    ASSERT_TRUE(session.ready()) << session.log();
    ScratchDirectory scratch;
    const std::string log = scratch.file("client.log");
    PollEventLoop loop;
    Result<std::unique_ptr<Shell>> shell = kwin::openKWinShell(loop, nullptr);
    ASSERT_TRUE(shell) << shell.error().message;
    const pid_t client = session.startClient(TARVEX_WAYLAND_TEXT_CLIENT, {log});
    ShellWindow window = 0;
    // KWin calling the window active is not enough: the client must also have logged its focus, or
    // the first keys could come before it has the keyboard.
    ASSERT_TRUE(waitFor([&] {
        for (const TopLevelWindow& listed : (*shell)->topLevelWindows()) {
            if (listed.processId == client && (*shell)->activeWindow() == listed.window)
                window = listed.window;
        }
        return window != 0 && readText(log).find("focus") != std::string::npos;
    }));
    std::optional<ScreenPoint> origin = (*shell)->clientOrigin(window);
    ASSERT_TRUE(origin);

    Result<std::unique_ptr<InputInjector>> injector = kwin::openKWinFakeInput(loop);
    ASSERT_TRUE(injector) << injector.error().message;
    // Turns a place in the window into screen coordinates: with the origin at 100,50, at(17, 23)
    // gives 117,73. The sums must fit 0 to 65535.
    const auto at = [&](int dx, int dy) {
        return std::pair<std::uint16_t, std::uint16_t>(static_cast<std::uint16_t>(origin->x + dx),
                                                       static_cast<std::uint16_t>(origin->y + dy));
    };
    // Shift is held around H alone, so the keys should come out as "Hi1".
    const std::vector<EventMsg> events = {
        {WM_KEYDOWN, VK_SHIFT, 1, 0},
        {WM_KEYDOWN, 'H', 1, 0},
        {WM_KEYUP, 'H', 1, 0},
        {WM_KEYUP, VK_SHIFT, 1, 0},
        {WM_KEYDOWN, 'I', 1, 0},
        {WM_KEYUP, 'I', 1, 0},
        {WM_KEYDOWN, '1', 1, 0},
        {WM_KEYUP, '1', 1, 0},
        {WM_MOUSEMOVE, at(17, 23).first, at(17, 23).second, 0},
        {WM_LBUTTONDOWN, at(17, 23).first, at(17, 23).second, 0},
        {WM_LBUTTONUP, at(17, 23).first, at(17, 23).second, 0},
    };
    for (const EventMsg& event : events)
        (*injector)->inject(event);
    (*injector)->flush();

    // Rereads the whole log on each call. A line such as "key 35 down 10 12 H" adds "H"; releases
    // and presses with no sixth field add nothing. Fields split at whitespace, so a typed space
    // would not be seen.
    const auto typed = [&] {
        std::string text;
        std::istringstream lines(readText(log));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string word, key, state, time, received, character;
            if (fields >> word >> key >> state >> time >> received >> character && word == "key" &&
                state == "down")
                text += character;
        }
        return text;
    };
    // The button release is the last event injected, so once it is logged the checks below need no
    // waiting of their own.
    EXPECT_TRUE(waitFor([&] { return readText(log).find("button 272 up") != std::string::npos; }))
        << readText(log);
    EXPECT_EQ(typed(), "Hi1") << readText(log);
    // The client logs positions relative to its window, so getting 17 23 back shows that the
    // origin from KWin's list was right.
    EXPECT_NE(readText(log).find("pointer 17 23"), std::string::npos) << readText(log);
    EXPECT_NE(readText(log).find("button 272 down"), std::string::npos) << readText(log);
    EXPECT_EQ((*injector)->unavailableReason(), "");
}

} // namespace
} // namespace tarv::test
