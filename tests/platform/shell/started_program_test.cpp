/*
 * Checks how a started process is traced to its session through the system and to its window
 * through a fake shell. In the window test each start yields a process id, windows are added that
 * carry such ids, and the search is repeated as the list grows. Zero stands for no process and for
 * no window.
 */
#include "platform/shell/started_program.h"

#include "platform/shell/fake/fake_shell.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarv::test {
namespace {

TEST(StartedProgram, ProcessSessionsComeFromProc) {
    EXPECT_EQ(processSession(getpid()), static_cast<ProcessId>(getsid(0)));
    EXPECT_FALSE(processSession(0));
    EXPECT_FALSE(processSession(-5));
    // Far above the largest process id Linux gives out, so no process can have it.
    EXPECT_FALSE(processSession(0x7FFFFFF0));
}

TEST(StartedProgram, TheWindowOfTheStartedProcessIsFoundTopmostFirst) {
    fake::FakeShell shell;
    ProcessId started = 0;
    ASSERT_TRUE(startSucceeded(shell.startCommand("editor", "", &started)));
    EXPECT_EQ(started, shell.lastStartedProcess());
    EXPECT_EQ(startedProgramWindow(shell, started), 0u) << "nothing shown yet";

    shell.addWindow({7, "/usr/bin/other", {}, false, 55});
    shell.addWindow({8, "/usr/bin/unknown", {}, false, 0});
    EXPECT_EQ(startedProgramWindow(shell, started), 0u) << "windows of other processes do not count";
    shell.addWindow({9, "/usr/bin/editor", {}, false, started});
    shell.addWindow({10, "/usr/bin/editor", {}, false, started});
    // Both 9 and 10 belong to the process; the one added first counts as the topmost.
    EXPECT_EQ(startedProgramWindow(shell, started), 9u);
    // Window 8 carries process 0, yet asking for process 0 must not find it.
    EXPECT_EQ(startedProgramWindow(shell, 0), 0u);

    ProcessId next = 0;
    ASSERT_TRUE(startSucceeded(shell.startCommand("editor", "", &next)));
    EXPECT_NE(next, started) << "each start is a process of its own";
    shell.setStartResult(kStartFileNotFound);
    ProcessId none = 0;
    EXPECT_FALSE(startSucceeded(shell.startCommand("missing", "", &none)));
    EXPECT_EQ(none, 0);
}

} // namespace
} // namespace tarv::test
