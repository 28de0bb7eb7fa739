// The scheduler where no display can be reached at all (a Wayland session without Xwayland, a
// service): it starts unseen, runs its events at their time and logs them, and says once why
// their macros cannot play, naming each event whose macro was not played.
#include "platform/core/files.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"
#include "tests/support/coming_minute.h"
#include "tests/support/event_files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

class NoDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        fs::create_directory(m_base / "run");
        // The runtime directory is for its owner alone, as XDG_RUNTIME_DIR is required to be.
        fs::permissions(m_base / "run", fs::perms::owner_all);
        ASSERT_TRUE(files::makePrivateDirectory((m_base / "data").string()).ok());
    }
    void TearDown() override {
        // A failed assertion can leave the program running. SIGKILL cannot be ignored, so the wait
        // after it ends.
        if (m_tarvex > 0) {
            kill(m_tarvex, SIGKILL);
            waitpid(m_tarvex, nullptr, 0);
        }
    }

    enum class RuntimeDirectory { Set, Unset };

    // Starts tarvex with no display of any kind named but this X display, its stderr into a file.
    void startTarvex(const char* display = nullptr, RuntimeDirectory runtime = RuntimeDirectory::Set) {
        m_tarvex = fork();
        ASSERT_GE(m_tarvex, 0);
        if (m_tarvex > 0)
            return;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            unsetenv(name);
        if (display)
            setenv("DISPLAY", display, 1);
        setenv("TARVEX_DATA_DIR", (m_base / "data").c_str(), 1);
        if (runtime == RuntimeDirectory::Set)
            setenv("XDG_RUNTIME_DIR", (m_base / "run").c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        setenv("TARVEX_SESSION_COMMAND", "/bin/true", 1);
        std::FILE* err = std::freopen((m_base / "stderr").c_str(), "w", stderr);
        if (!err)
            _exit(126);
        execl(TARVEX_PROGRAM, TARVEX_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }

    // Reads the file anew at each call, so a waitFor around it sees what the program has written
    // since.
    std::string said() const { return readText(m_base / "stderr"); }

    void stopTarvex() {
        ASSERT_EQ(kill(m_tarvex, SIGTERM), 0);
        // Polls instead of blocking, so a program that ignores SIGTERM fails the test and does not
        // hang it. Clearing m_tarvex afterwards keeps TearDown from signalling a process id that
        // is no longer ours.
        ASSERT_TRUE(waitFor([&] { return waitpid(m_tarvex, nullptr, WNOHANG) == m_tarvex; }));
        m_tarvex = 0;
    }

    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
    pid_t m_tarvex = 0;
};

TEST_F(NoDisplay, EventsRunAndAreLoggedAndTheirMacrosSayOnceWhyTheyCannotPlay) {
    const fs::path started = m_base / "started";
    const std::uint16_t client = RECORDERLOGON(16, 0, 0);
    ASSERT_NE(client, 0);
    CBaseData data;
    addTextMacro(data, client, "Hello", "Hello");
    // The command also shows that the platform tarvex chose for itself is not handed on.
    const std::time_t due = comingMinuteAfterStart();
    addOnceEvent(data, "Greet", "echo \"${QT_QPA_PLATFORM-none}\" >" + started.string(), "Hello", due);
    addOnceEvent(data, "Again", "true", "Hello", due);
    writeDataFiles(m_base / "data", client, data);
    FREEMACROS(client);

    startTarvex();
    EXPECT_TRUE(waitFor([&] { return said().find("no display to show the form on") != std::string::npos; },
                        std::chrono::seconds(20)))
        << said();
    ASSERT_TRUE(waitFor([&] { return readText(started) == "none\n"; }, std::chrono::seconds(95)))
        << readText(started) << said();
    for (const char* event : {"Greet", "Again"}) {
        const std::string diagnostic =
            "event \"" + std::string(event) + "\": its macro \"Hello\" was not played";
        EXPECT_TRUE(waitFor([&] { return said().find(diagnostic) != std::string::npos; })) << said();
    }
    const std::string text = said();
    const std::string reason = "Macros cannot be recorded or played on this desktop: there is no X display";
    ASSERT_NE(text.find(reason), std::string::npos) << text;
    EXPECT_EQ(text.find(reason), text.rfind(reason)) << "said once";

    const std::string log = readText(m_base / "data" / "tarvex.log");
    const std::string when = "\r\n[0-9]{2}/[0-9]{2}/[0-9]{2}\r\n[0-9]{2}:[0-9]{2} (AM|PM)\r\n";
    EXPECT_TRUE(std::regex_search(log, std::regex("Greet\r\necho [^\r]*started" + when))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Again\r\ntrue" + when))) << log;

    // Unseen, it ends as a service does.
    stopTarvex();
}

TEST_F(NoDisplay, SaysWhyItRunsUnseenAndHowToEndIt) {
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X4093")) << "the display that must not answer is there";
    const struct {
        const char* display;
        std::string why;
        RuntimeDirectory runtime;
    } cases[] = {
        {nullptr, "DISPLAY is empty", RuntimeDirectory::Set},
        {":4093", "the X display :4093 does not answer", RuntimeDirectory::Set},
        // The lock goes into the data directory, and Qt's word about the variable is not shown.
        {nullptr, "DISPLAY is empty", RuntimeDirectory::Unset},
    };
    for (const auto& each : cases) {
        startTarvex(each.display, each.runtime);
        const std::string expected = "no display to show the form on (" + each.why + ")";
        EXPECT_TRUE(
            waitFor([&] { return said().find(expected) != std::string::npos; }, std::chrono::seconds(20)))
            << said();
        EXPECT_NE(said().find("End it with: kill " + std::to_string(m_tarvex)), std::string::npos) << said();
        EXPECT_EQ(said().find("XDG_RUNTIME_DIR"), std::string::npos) << said();
        stopTarvex();
    }
}

// A lock that cannot be taken may hide a copy already running on the data directory: the start
// is refused, with the file and the reason, and nothing is read or made.
TEST_F(NoDisplay, ALockThatCannotBeTakenRefusesTheStart) {
    const fs::path lock = m_base / "data" / "tarvex.lock";
    fs::create_symlink(m_base / "elsewhere", lock);
    startTarvex();
    int status = -1;
    ASSERT_TRUE(
        waitFor([&] { return waitpid(m_tarvex, &status, WNOHANG) == m_tarvex; }, std::chrono::seconds(20)))
        << said();
    m_tarvex = 0;
    EXPECT_NE(said().find("cannot take the lock " + lock.string() +
                          ": is a symbolic link, which is not followed.\nTarvex Plus cannot run."),
              std::string::npos)
        << said();
    EXPECT_FALSE(fs::exists(m_base / "elsewhere"));
    EXPECT_FALSE(fs::exists(m_base / "data" / "tarvex.bin"));
}

} // namespace
} // namespace tarv::test
