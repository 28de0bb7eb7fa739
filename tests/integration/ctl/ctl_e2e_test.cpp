// tarvex-ctl as a user meets it: tarvex on a display with a window manager and a session bus of
// its own; an event added from the shell shows in the open form and runs at its minute, a run
// asked for from the shell happens at once, and a second tarvex brings the first one's form back.
#include "platform/core/clock.h"
#include "scheduler/history/history_store.h"
#include "tests/integration/dde/child_process.h"
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";

std::vector<std::string> formWindows() {
    return visibleWindows(kFormCaption);
}

ProgramRun ctl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TARVEX_CTL_PROGRAM);
    return runProgram(arguments, std::chrono::seconds(20));
}

// "YYYY-MM-DD HH:MM" of the first local minute that starts at least a few seconds from now, so
// that the event is in the list before that minute's due check.
std::string comingMinute() {
    std::time_t moment = std::time(nullptr) + 3;
    moment += 60 - moment % 60;
    const std::tm local = localTime(moment);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

class CtlSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
    }

    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

TEST_F(CtlSession, AnAddedEventShowsInTheFormAndRunsAndASecondTarvexRaisesTheFirst) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(waitFor([] { return formWindows().size() == 1; }, std::chrono::seconds(20)))
        << "the form shows";
    const std::string window = formWindows().front();
    ASSERT_TRUE(waitFor([] { return ctl({"list"}).exitCode == 0; })) << "tarvex answers on the bus";

    const fs::path atItsMinute = m_base / "ran at its minute";
    const std::string minute = comingMinute();
    ProgramRun added = ctl({"add", "From the shell", "--command",
                            "touch " + shellQuoted(atItsMinute.string()), "--start", minute});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.out.find("next run: " + minute), std::string::npos) << added.out;

    // The form knows the title at once: saving it asks before overwriting.
    run("xdotool windowactivate --sync " + window + " 2>/dev/null");
    ASSERT_TRUE(run("xdotool type --delay 10 'from the shell'"));
    ASSERT_TRUE(run("xdotool key Return"));
    EXPECT_TRUE(waitFor([] { return formWindows().size() == 2; })) << "the overwrite question";
    run("xdotool key Escape");
    ASSERT_TRUE(waitFor([] { return formWindows().size() == 1; }));

    const fs::path atOnce = m_base / "ran at once";
    ASSERT_EQ(ctl({"add", "Now", "--command", "touch " + shellQuoted(atOnce.string()), "--start",
                   "2030-01-01 00:00"})
                  .exitCode,
              0);
    ProgramRun ran = ctl({"run", "now"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_TRUE(waitFor([&] { return fs::exists(atOnce); })) << "run starts the command now";
    ProgramRun refused = ctl({"add", "now", "--command", "true", "--start", "2030-01-01 00:00"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tarvex-ctl: This event already exists.\n");

    ASSERT_TRUE(run("xdotool key alt+z"));
    ASSERT_TRUE(waitFor([] { return formWindows().empty(); })) << "the form is minimized";
    ProgramRun second = runProgram({TARVEX_PROGRAM}, std::chrono::seconds(20));
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "tarvex: already running; its form is brought forward\n") << second.err;
    EXPECT_TRUE(waitFor([] { return formWindows().size() == 1; })) << "the running form is restored";

    EXPECT_TRUE(waitFor([&] { return fs::exists(atItsMinute); }, std::chrono::seconds(75)))
        << "the added event ran at " << minute;
}

} // namespace
} // namespace tarv::test
