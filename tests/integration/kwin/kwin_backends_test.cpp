// The KWin backends against a real headless KWin: its scripts list the windows of native
// programs with their processes and bring one forward; fake input is there for a program its
// desktop entry grants, and refused with the reason otherwise.
#include "platform/core/poll_event_loop.h"
#include "platform/input/kwin/kwin_fake_input.h"
#include "platform/shell/kwin/kwin_shell.h"
#include "platform/shell/program_file.h"
#include "tests/support/kwin_session.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarv::test {
namespace {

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
    ASSERT_TRUE(waitFor([&] { return shell->topLevelWindows().size() == 1; })) << session.log();
    const pid_t second = session.startClient(kTerminal, {"--shell=/bin/cat"});
    ASSERT_TRUE(waitFor([&] { return shell->activeWindow() != 0 && shell->topLevelWindows().size() == 2; }));

    std::vector<TopLevelWindow> windows = shell->topLevelWindows();
    ASSERT_EQ(windows.size(), 2u);
    for (const TopLevelWindow& window : windows) {
        EXPECT_EQ(window.programFile, kTerminal);
        EXPECT_TRUE(window.processId == first || window.processId == second) << window.processId;
    }
    ASSERT_TRUE(waitFor([&] { return shell->activeWindow() == shell->topLevelWindows().front().window; }))
        << "the newest is active and on top";
    const ShellWindow below = shell->topLevelWindows().back().window;
    std::optional<bool> activated;
    shell->bringForward(below, [&](bool done) { activated = done; });
    EXPECT_EQ(activated, true);
    EXPECT_EQ(shell->activeWindow(), below);
    EXPECT_EQ(shell->topLevelWindows().front().window, below) << "raised as well";
    EXPECT_TRUE(shell->clientOrigin(below).has_value());
    EXPECT_TRUE(said.empty()) << said.front();
}

TEST(KWinBackends, FakeInputIsThereOnlyForAProgramItsDesktopEntryGrants) {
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
        if (opened)
            continue;
        const std::string& reason = opened.error().message;
        EXPECT_NE(reason.find("X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"), std::string::npos)
            << reason;
        EXPECT_NE(reason.find("Exec=" + self), std::string::npos) << reason;
    }
}

} // namespace
} // namespace tarv::test
