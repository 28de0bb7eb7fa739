// The scheduler as a new user meets it: started on a display with a window manager and a fresh
// data directory, an event typed in and tried with Test, then the program started again.
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace tarv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";

// Visible windows captioned like the form (its message boxes carry the same caption).
std::vector<std::string> formWindows() {
    return visibleWindows(kFormCaption);
}

// Clicks a point given in the form's dialog units (274 x 242).
bool clickAt(const std::string& window, int x, int y) {
    const WindowSize size = sizeOf(window);
    int px = x * size.width / 274;
    int py = y * size.height / 242;
    return run("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) +
               " click 1");
}

bool exited(pid_t pid) {
    return waitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(10));
}

class TarvexSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::LeftToTheProgram);
    }

    pid_t startTarvex(XSession& session, std::string& window) {
        pid_t pid = session.startClient(TARVEX_PROGRAM);
        EXPECT_TRUE(waitFor([&] { return formWindows().size() == 1; }, std::chrono::seconds(20)))
            << "the form shows";
        window = formWindows().empty() ? std::string() : formWindows().front();
        run("xdotool windowactivate --sync " + window + " 2>/dev/null");
        return pid;
    }

    void exitTarvex(pid_t pid) {
        run("xdotool key alt+x");
        ASSERT_TRUE(waitFor([] { return formWindows().size() == 2; })) << "Exit asks first";
        run("xdotool key alt+y");
        EXPECT_TRUE(exited(pid)) << "Yes ends the program";
    }

    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

} // namespace

TEST_F(TarvexSession, ATypedEventRunsIsLoggedAndReloads) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    fs::path marker = m_base / "touched";
    fs::path data = m_base / "data";

    std::string window;
    pid_t first = startTarvex(session, window);
    ASSERT_FALSE(window.empty());
    // The focus starts in the title box; the command box is next in tab order.
    ASSERT_TRUE(run("xdotool type --delay 25 'Touch test'"));
    ASSERT_TRUE(run("xdotool key Tab"));
    ASSERT_TRUE(run("xdotool type --delay 10 'touch " + marker.string() + "'"));
    // Test is at (145, 37), 48 x 14 units.
    ASSERT_TRUE(clickAt(window, 169, 44));
    ASSERT_TRUE(waitFor([&] { return fs::exists(data / "tarvex.bin"); }, std::chrono::seconds(5)))
        << "Test saves the event";

    // The next due check comes within about a minute and a half of real time.
    EXPECT_TRUE(waitFor([&] { return fs::exists(marker); }, std::chrono::seconds(95))) << "the event ran";
    // The record follows once the start's result is back on the form's loop, which may be after
    // the program has done its work.
    std::string log;
    std::regex record("Touch test\r\ntouch " + marker.string() +
                      "\r\n[0-9]{2}/[0-9]{2}/[0-9]{2}\r\n[0-9]{2}:[0-9]{2} (AM|PM)\r\n");
    EXPECT_TRUE(waitFor([&] { return std::regex_match(log = readText(data / "tarvex.log"), record); }))
        << log;
    exitTarvex(first);

    // Started again, the event is back: saving its title asks before overwriting it.
    pid_t second = startTarvex(session, window);
    ASSERT_TRUE(run("xdotool type --delay 25 'touch TEST'"));
    ASSERT_TRUE(run("xdotool key Tab"));
    ASSERT_TRUE(run("xdotool type 'true'"));
    ASSERT_TRUE(run("xdotool key Return"));
    EXPECT_TRUE(waitFor([] { return formWindows().size() == 2; })) << "the overwrite question";
    run("xdotool key Escape");
    EXPECT_TRUE(waitFor([] { return formWindows().size() == 1; }));
    exitTarvex(second);
}

TEST_F(TarvexSession, ASecondCopyShowsNothingAndEnds) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    std::string window;
    pid_t first = startTarvex(session, window);
    pid_t second = session.startClient(TARVEX_PROGRAM);
    EXPECT_TRUE(exited(second));
    EXPECT_EQ(formWindows().size(), 1u) << "the first keeps running, alone";
    exitTarvex(first);
}

// An autostart runs the program beside the window manager: openbox takes over the root before
// it handles map requests, and a form mapped in between was never shown. Whichever comes first,
// the form appears; a few fresh displays give the race its chances.
TEST_F(TarvexSession, TheFormAppearsWhenTheWindowManagerStartsAtTheSameMoment) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        XSession session(WindowManager::Absent);
        ASSERT_TRUE(session.ready());
        session.startClient("openbox", {"--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml"});
        session.startClient(TARVEX_PROGRAM);
        EXPECT_TRUE(waitFor([] { return formWindows().size() == 1; }, std::chrono::seconds(20)))
            << "the form shows";
    }
}

} // namespace tarv::test
