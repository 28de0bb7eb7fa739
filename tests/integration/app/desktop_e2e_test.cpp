// The program under a window manager as a desktop user meets it: the title bar's close and
// Alt+F4, the window manager's offers for fixed-size windows.
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace tarv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";

bool xdotool(const std::string& arguments) {
    return run("xdotool " + arguments);
}

bool shows(const std::string& caption, std::size_t count = 1) {
    return waitFor([&] { return visibleWindows(caption).size() == count; }, std::chrono::seconds(20));
}

bool exited(pid_t pid) {
    return waitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(10));
}

// What the window manager offers for the window, and the size range the window asks for.
std::string allowedActions(const std::string& window) {
    return capture("xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS");
}
bool fixedSize(const std::string& window) {
    const std::string hints = capture("xprop -id " + window + " WM_NORMAL_HINTS");
    const auto sizeAfter = [&](const std::string& label) {
        const auto at = hints.find(label);
        return at == std::string::npos
                   ? std::string()
                   : hints.substr(at + label.size(), hints.find('\n', at) - at - label.size());
    };
    return !sizeAfter("minimum size: ").empty() && sizeAfter("minimum size: ") == sizeAfter("maximum size: ");
}

class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
    }
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

} // namespace

TEST_F(Desktop, TheWindowManagersCloseAsksOnTheFormAndCancelsADialog) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(shows(kFormCaption));
    const std::string form = firstVisibleWindow(kFormCaption);
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));

    for (const char* caption : {kFormCaption, "Calendar"}) {
        SCOPED_TRACE(caption);
        if (std::string(caption) == "Calendar") {
            ASSERT_TRUE(xdotool("key alt+a"));
            ASSERT_TRUE(shows("Calendar"));
        }
        const std::string window = firstVisibleWindow(caption);
        const std::string actions = allowedActions(window);
        EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
        EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
        EXPECT_TRUE(fixedSize(window)) << capture("xprop -id " + window + " WM_NORMAL_HINTS");
    }
    ASSERT_TRUE(xdotool("key alt+F4"));
    EXPECT_TRUE(shows("Calendar", 0)) << "the close is the calendar's Cancel";

    // On the form, the close is Exit: it asks, and No keeps the program.
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));
    ASSERT_TRUE(xdotool("key alt+F4"));
    ASSERT_TRUE(shows(kFormCaption, 2)) << "the close asks Exit's question";
    ASSERT_TRUE(xdotool("key alt+n"));
    ASSERT_TRUE(shows(kFormCaption, 1));
    EXPECT_EQ(waitpid(tarvex, nullptr, WNOHANG), 0) << "No keeps the program";
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));
    ASSERT_TRUE(xdotool("key alt+F4"));
    ASSERT_TRUE(shows(kFormCaption, 2));
    ASSERT_TRUE(xdotool("key alt+y"));
    EXPECT_TRUE(exited(tarvex)) << "Yes ends it";
}

} // namespace tarv::test
