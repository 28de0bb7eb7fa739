// The real tarvex on a native Wayland desktop (sway, with no Xwayland): events due at the next
// minute start a native program and play its macro into it, or find the program running and
// play into its window without a second copy; Play from the macro manager types into the
// native window the focus goes back to; Record says that nothing can be recorded.
#include "platform/core/files.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"
#include "tests/support/coming_minute.h"
#include "tests/support/event_files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/sway_session.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <sys/wait.h>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

std::string readLog(const fs::path& path) {
    Result<std::string> text = files::readFile(path.string());
    return text ? *text : "";
}

class TarvexOnSway : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
        // Two program files of their own, so each event's command names one.
        for (const char* name : {"client-a", "client-b"}) {
            fs::copy_file(TARVEX_WAYLAND_TEXT_CLIENT, m_base / name);
            fs::permissions(m_base / name, fs::perms::owner_all);
        }
    }

    // Keys from a keyboard of the test's own, as a user types them.
    bool keys(const std::string& arguments) { return run("wtype " + arguments); }

    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

TEST_F(TarvexOnSway, EventMacrosAndPlayTypeIntoNativeWindows) {
    SwaySession sway;
    ASSERT_TRUE(sway.ready()) << sway.why();
    // The commands name the programs alone, as raise-or-start compares them; each logs to
    // <name>.log here.
    setenv("TARVEX_TEST_CLIENT_LOGS", m_base.c_str(), 1);
    const fs::path logA = m_base / "client-a.log";
    const fs::path logB = m_base / "client-b.log";
    const fs::path logOther = m_base / "other.log";

    // B runs already, and another window has the focus over it.
    sway.startClient((m_base / "client-b").string());
    ASSERT_TRUE(waitFor([&] { return sway.windowsWithAppId("client-b") == 1; }));
    sway.startClient(TARVEX_WAYLAND_TEXT_CLIENT, {logOther.string(), "other"});
    ASSERT_TRUE(waitFor([&] { return sway.focusedAppId() == "other"; }));

    const std::uint16_t client = RECORDERLOGON(16, 0, 0);
    ASSERT_NE(client, 0);
    // Keys without pauses between them: the test waits less.
    SETMACROTIMING(0);
    CBaseData data;
    addTextMacro(data, client, "TypeA", "Hello A");
    addTextMacro(data, client, "TypeB", "Hi B");
    const std::time_t due = comingMinuteAfterStart();
    addOnceEvent(data, "Start A", (m_base / "client-a").string(), "TypeA", due);
    addOnceEvent(data, "Raise B", (m_base / "client-b").string(), "TypeB", due);
    writeDataFiles(m_base / "data", client, data);
    FREEMACROS(client);

    // Both events are due in one minute: A's window appears about when B has been brought
    // forward, and takes the focus; each macro still types into its own program.
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    const pid_t tarvex = sway.startClient(TARVEX_PROGRAM);
    ASSERT_GT(tarvex, 0);
    ASSERT_TRUE(waitFor([&] { return sway.windowsWithAppId("tarvex") == 1; }, std::chrono::seconds(20)));

    // The next due check comes within a minute and a little.
    EXPECT_TRUE(waitFor([&] { return textTyped(logA.string()) == "Hello A"; }, std::chrono::seconds(90)))
        << "the started program gets its macro: " << readLog(logA);
    EXPECT_TRUE(waitFor([&] { return textTyped(logB.string()) == "Hi B"; }))
        << "the running program gets its macro: " << readLog(logB);
    EXPECT_EQ(sway.windowsWithAppId("client-b"), 1) << "no second copy: " << sway.clientOutput();
    EXPECT_EQ(textTyped(logOther.string()), "") << "nothing went to the window that had the focus";

    // Play from the macro manager: it and the form step aside, and the macro types into the
    // window the focus goes back to, A's.
    ASSERT_NE(sway.message("'[app_id=\"client-a\"] focus'"), "");
    ASSERT_NE(sway.message("'[app_id=\"tarvex\"] focus'"), "");
    ASSERT_TRUE(waitFor([&] { return sway.focusedAppId() == "tarvex"; }));
    // The manager opens for an event: a title and a command first (the title box has the focus).
    ASSERT_TRUE(keys("'Play test' -k Tab true -M alt m -m alt"));
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Tarvex Macro Recorder"; }))
        << "the macro manager opens; focused: " << sway.focusedTitle();
    ASSERT_TRUE(keys("-M alt p -m alt")); // the first macro of the list, TypeA
    EXPECT_TRUE(waitFor([&] { return textTyped(logA.string()) == "Hello AHello A"; }))
        << "A: " << readLog(logA) << "tarvex said: " << sway.clientOutput();
    EXPECT_EQ(textTyped(logB.string()), "Hi B");
    EXPECT_EQ(textTyped(logOther.string()), "");

    // Without Xwayland nothing can be recorded: each Record says so in a box, and the manager
    // stays, with no End Recording window, for the next Record to say it again.
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed("Tarvex Macro Recorder") == 1; }));
    ASSERT_NE(sway.message("'[title=\"Tarvex Macro Recorder\"] focus'"), "");
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Tarvex Macro Recorder"; }));
    ASSERT_TRUE(keys("-M alt m -m alt Keys"));
    for (int record = 0; record < 2; ++record) {
        ASSERT_TRUE(keys("-M alt r -m alt"));
        ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Tarvex Plus For Windows 1.05"; }))
            << "a box at Record " << record << "; focused: " << sway.focusedTitle();
        ASSERT_TRUE(keys("-k Return"));
        ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Tarvex Macro Recorder"; }))
            << "focused: " << sway.focusedTitle();
        EXPECT_EQ(sway.windowsNamed("End Recording"), 0);
    }

    kill(tarvex, SIGTERM);
}

} // namespace
} // namespace tarv::test
