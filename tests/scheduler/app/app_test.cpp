#include "scheduler/app/command_line.h"
#include "scheduler/app/environment_settings.h"
#include "scheduler/app/single_instance.h"
#include "scheduler/app/tarvex_app.h"
#include "tests/scheduler/app/form_fixture.h"
#include "tests/support/scratch_directory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarv::test {

// The option is matched with its case and may stand anywhere in the line. Zero covers both a
// missing option and one without a number. A negative number wraps into 16 bits, so -3 becomes
// 65533.
TEST(MacroTiming, ReadsTheOptionAsDescribed) {
    struct Case {
        const char* line;
        std::uint16_t value;
    } cases[] = {
        {"-MT250", 250},
        {"", 0},
        {"-MT", 0},
        {"-MTabc", 0},
        {"-mt250", 0},
        {"x -MT 12 y", 12},
        {"-MT\t+7", 7},
        {"-MT-3", static_cast<std::uint16_t>(-3)},
        {"-MT12abc", 12},
        {"--MT5", 5},
        // Only 15 characters after "-MT" are read.
        {"-MT00000000000004299", 42},
        // Fifteen digits saturate at the 32-bit range before they are kept in 16 bits.
        {"-MT12345678901234567890", 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseMacroTiming(c.line), c.value) << c.line;
}

// An unset or empty variable gives the default silently, while a text that is present but unusable
// gives the default with a complaint. Only the key setting takes hexadecimal: 0x10 is refused as a
// wait although 16 would be in range, and 0x5A is taken as a key.
TEST(EnvironmentSettings, NumbersInsideTheirRangeAreTakenAndOthersGiveTheDefault) {
    using Reader = NumberSetting (*)(const char*);
    struct Case {
        Reader read;
        const char* text;
        std::uint32_t value;
        bool complaint;
    } cases[] = {
        {windowWaitSetting, nullptr, 30, false},   {windowWaitSetting, "", 30, false},
        {windowWaitSetting, "0", 30, true},        {windowWaitSetting, "1", 1, false},
        {windowWaitSetting, "3600", 3600, false},  {windowWaitSetting, "3601", 30, true},
        {windowWaitSetting, "-5", 30, true},       {windowWaitSetting, "5s", 30, true},
        {windowWaitSetting, "0x10", 30, true},     {passwordKeySetting, nullptr, 0xA7, false},
        {passwordKeySetting, "-1", 0xA7, true},    {passwordKeySetting, "0", 0, false},
        {passwordKeySetting, "255", 255, false},   {passwordKeySetting, "256", 0xA7, true},
        {passwordKeySetting, "0x5A", 0x5A, false}, {passwordKeySetting, "key", 0xA7, true},
    };
    for (const Case& c : cases) {
        // A null text cannot be streamed into the failure message, so it is replaced by a readable
        // word.
        const std::string text = c.text ? c.text : "<unset>";
        NumberSetting setting = c.read(c.text);
        EXPECT_EQ(setting.value, c.value) << text;
        EXPECT_EQ(!setting.complaint.empty(), c.complaint) << text << ": " << setting.complaint;
    }
    // The complaint names the variable, its range and the value used instead, in decimal, so 0xA7
    // shows as 167.
    EXPECT_EQ(windowWaitSetting("abc").complaint,
              "TARVEX_WINDOW_WAIT is not a number of seconds from 1 to 3600; using 30");
    EXPECT_EQ(passwordKeySetting("abc").complaint,
              "TARVEX_PASSWORD_KEY is not a number from 0 to 255; using 167");
}

TEST(SingleInstance, ASecondHolderIsRefusedUntilTheFirstEnds) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("tarvex-lock-" + std::to_string(getpid()))).string();
    {
        // Both objects are in one process, so the lock has to exclude a second holder there too
        // and not only other processes. The block ends the first holder before the third attempt.
        SingleInstanceLock first(path);
        ASSERT_TRUE(first.acquire());
        SingleInstanceLock second(path);
        EXPECT_FALSE(second.acquire());
    }
    SingleInstanceLock third(path);
    EXPECT_TRUE(third.acquire()) << "the lock goes with its holder";
    std::filesystem::remove(path);
}

TEST(SingleInstance, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("tarvex-child-" + std::to_string(getpid()))).string();
    pid_t child = -1;
    {
        // The holder lives only in this block, while the child started in it runs on. Anything of
        // the lock that the child had inherited would therefore still be held at the restart
        // below.
        SingleInstanceLock holder(path);
        ASSERT_TRUE(holder.acquire());
        // An event's command outlives the scheduler; it must not keep a restart from running.
        char shell[] = "/bin/sh";
        char dashC[] = "-c";
        // exec: the killed process is the one holding the test's output open.
        char command[] = "exec sleep 30";
        char* argv[] = {shell, dashC, command, nullptr};
        ASSERT_EQ(posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    }
    SingleInstanceLock restarted(path);
    EXPECT_TRUE(restarted.acquire());
    // The child would otherwise sleep on for up to 30 seconds, and waitpid collects it so that no
    // zombie is left.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::filesystem::remove(path);
}

// Locks built without a path take their places from the environment when constructed, so the order
// of setenv and construction matters here. Data directory and runtime directory each exclude a
// second copy on their own.
TEST(SingleInstance, TwoSessionsWithOneDataDirectoryAreOneCopy) {
    ScratchDirectory base;
    std::filesystem::create_directories(base.file("run-a"));
    std::filesystem::create_directories(base.file("run-b"));
    const char* oldData = std::getenv("TARVEX_DATA_DIR");
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // The values are copied because the pointers from getenv may become invalid once setenv
    // changes the same variables.
    const std::string savedData = oldData ? oldData : "", savedRuntime = oldRuntime ? oldRuntime : "";
    setenv("TARVEX_DATA_DIR", base.file("data").c_str(), 1);

    setenv("XDG_RUNTIME_DIR", base.file("run-a").c_str(), 1);
    SingleInstanceLock first;
    ASSERT_TRUE(first.acquire());
    // Another login of the same user: its own runtime directory, the same files.
    setenv("XDG_RUNTIME_DIR", base.file("run-b").c_str(), 1);
    SingleInstanceLock second;
    EXPECT_FALSE(second.acquire()) << "two schedulers would save over each other's event file";
    // Nor does the refused copy keep the lock of its own session.
    SingleInstanceLock sameSessionAsSecond(base.file("run-b") + "/tarvex.lock");
    // The second copy could have locked run-b before it failed on the shared data directory. That
    // this attempt succeeds while the second object still exists shows that a failed acquire gives
    // back what it had taken.
    EXPECT_TRUE(sameSessionAsSecond.acquire());

    setenv("TARVEX_DATA_DIR", base.file("other-data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", base.file("run-a").c_str(), 1);
    SingleInstanceLock sameSession;
    EXPECT_FALSE(sameSession.acquire()) << "one copy per session, whatever its data directory";

    // The null pointers still tell whether a variable was set at all, so one that was unset is
    // removed and not left behind as empty.
    oldData ? setenv("TARVEX_DATA_DIR", savedData.c_str(), 1) : unsetenv("TARVEX_DATA_DIR");
    oldRuntime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
}

class AppTest : public FormTest {};

// The lock is taken beforehand on the same path the application is given, so InitInstance must
// stop before it loads, logs on to the recorder or shows a window. The counter and the fakes would
// record any of these.
TEST_F(AppTest, ASecondStartShowsNothingAndReadsNothing) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("tarvex-app-" + std::to_string(getpid()))).string();
    SingleInstanceLock running(path);
    ASSERT_TRUE(running.acquire());
    int loads = 0;
    AppServices services;
    services.recorder = &recorder;
    services.runner = &runner;
    services.loadAll = [&] {
        ++loads;
        return Status{};
    };
    services.lockPaths = {path};
    CTarvexApp app(context, services);
    EXPECT_FALSE(app.InitInstance("-MT5", ui::ShowCommand::Normal, 0));
    EXPECT_TRUE(app.m_bAnotherCopyRunning);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(boxes.modalCaptions().empty());
    std::filesystem::remove(path);
}

TEST(SingleInstance, ALockThatCannotBeTakenIsRefusedAndSaysWhy) {
    ScratchDirectory base;
    const std::string held = base.file("held.lock");
    SingleInstanceLock holder(held);
    ASSERT_TRUE(holder.acquire());
    std::filesystem::create_directory(base.file("directory.lock"));
    ASSERT_EQ(symlink(base.file("target").c_str(), base.file("dangling.lock").c_str()), 0);
    std::ofstream(base.file("target-file")) << "";
    ASSERT_EQ(symlink(base.file("target-file").c_str(), base.file("link.lock").c_str()), 0);
    struct Case {
        std::string path;
        std::string reason; // empty: held by another, which is no failure
    } cases[] = {
        {held, ""},
        {base.file("dangling.lock"), ": is a symbolic link, which is not followed"},
        {base.file("link.lock"), ": is a symbolic link, which is not followed"},
        {base.file("directory.lock"), ": Is a directory"},
        {base.file("missing/tarvex.lock"), ": No such file or directory"},
    };
    for (const Case& c : cases) {
        // The good lock first: a refusal must not keep it either.
        SingleInstanceLock lock(std::vector<std::string>{base.file("good.lock"), c.path});
        EXPECT_FALSE(lock.acquire()) << c.path;
        if (c.reason.empty())
            EXPECT_EQ(lock.failure(), "") << c.path;
        else
            EXPECT_EQ(lock.failure(), "cannot take the lock " + c.path + c.reason) << c.path;
        SingleInstanceLock good(base.file("good.lock"));
        EXPECT_TRUE(good.acquire()) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(base.file("target")))
        << "a link is not followed to create its target";
    EXPECT_EQ(std::filesystem::file_size(base.file("target-file")), 0u);
}

TEST_F(AppTest, ALockThatCannotBeTakenRefusesToStartAndSaysWhy) {
    ScratchDirectory base;
    const std::string path = base.file("tarvex.lock");
    ASSERT_EQ(symlink(base.file("elsewhere").c_str(), path.c_str()), 0);
    int loads = 0;
    AppServices services;
    services.recorder = &recorder;
    services.runner = &runner;
    services.loadAll = [&] {
        ++loads;
        return Status{};
    };
    services.lockPaths = {path};
    CTarvexApp app(context, services);
    EXPECT_FALSE(app.InitInstance("", ui::ShowCommand::Normal, 0));
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(
        boxes.boxTexts(),
        (std::vector<std::string>{"cannot take the lock " + path +
                                  ": is a symbolic link, which is not followed.\nTarvex Plus cannot run."}));
}

// InitInstance returns false after a complete run as well, so the proof of the run lies in the
// recorded order and the timing passed on.
TEST_F(AppTest, RunsTheFormModallyAfterLoadingAndEndsWithIt) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("tarvex-run-" + std::to_string(getpid()))).string();
    std::vector<std::string> order;
    AppServices services;
    services.recorder = &recorder;
    services.runner = &runner;
    services.loadAll = [&] {
        order.push_back("LoadAll");
        return Status{};
    };
    services.lockPaths = {path};
    boxes.answerModal([&](ui::DialogWindow& form) {
        order.push_back("form " + form.caption());
        // The answer is queued before the click because the exit question is asked, and answered,
        // inside click.
        boxes.answerBox(ui::IDYES);
        form.click(res::IDC_EXIT);
        return -1;
    });
    CTarvexApp app(context, services);
    EXPECT_FALSE(app.InitInstance("-MT250", ui::ShowCommand::Normal, 0));
    EXPECT_EQ(order, (std::vector<std::string>{"LoadAll", "form Tarvex Plus For Windows 1.05"}));
    EXPECT_EQ(theBaseData.m_nMacroTiming, 250);
    // The log-on is call 0, and the timing from the command line follows it directly.
    EXPECT_EQ(recorder.calls[1], "SETMACROTIMING 250");
    EXPECT_EQ(theBaseData.m_pMainForm, nullptr) << "the form is gone with the program";
    std::filesystem::remove(path);
}

} // namespace tarv::test
