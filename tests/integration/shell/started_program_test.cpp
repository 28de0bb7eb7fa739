// The window of a program started through the shell port, found by the session the start
// opened, with and without a window manager.
#include "platform/shell/started_program.h"
#include "platform/shell/x11/x11_shell.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

namespace tarv::test {

namespace {

const std::string kTargetClient = TARVEX_TEST_TARGET_CLIENT;
const std::string kOtherClient = TARVEX_TEST_OTHER_CLIENT;

class StartedProgramTest : public ::testing::TestWithParam<WindowManager> {};

TEST_P(StartedProgramTest, TheStartedProgramsWindowAndNoOther) {
    XSession session(GetParam());
    PollEventLoop loop;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);
    session.startClient(kOtherClient);
    ShellWindow other = 0;
    ASSERT_TRUE(waitFor([&] { return (other = windowOf(*shell, kOtherClient)) != 0; }));

    // The client is not the command's last word, so the shell keeps running beside it and the
    // window's process is the shell's child, not the started process itself.
    for (const std::string& command : {kTargetClient + " direct", kTargetClient + " child; true"}) {
        ProcessId started = 0;
        ASSERT_TRUE(startSucceeded(shell->startCommand(command, std::string(), &started))) << command;
        EXPECT_GT(started, 0) << command;
        ShellWindow found = 0;
        EXPECT_TRUE(waitFor([&] { return (found = startedProgramWindow(*shell, started)) != 0; })) << command;
        EXPECT_NE(found, other) << command;
        EXPECT_EQ(windowOf(*shell, kTargetClient), found) << command;
        for (pid_t pid : session.processesOf(kTargetClient))
            kill(pid, SIGTERM);
        EXPECT_TRUE(waitFor([&] { return windowOf(*shell, kTargetClient) == 0; })) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, StartedProgramTest,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Fluxbox,
                                           WindowManager::Icewm, WindowManager::Absent),
                         [](const auto& info) { return std::string(windowManagerName(info.param)); });

} // namespace

} // namespace tarv::test
