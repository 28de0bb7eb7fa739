// The End Recording window under each window manager, and with none: while a recording runs it
// floats above the user's program without taking the focus, the keys reach that program, and a
// click on it ends the recording and brings the macro manager back.
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarv::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";

bool xdotool(const std::string& arguments) {
    return run("xdotool " + arguments);
}

bool shows(const std::string& caption) {
    return waitFor([&] { return visibleWindows(caption).size() == 1; }, std::chrono::seconds(20));
}

bool gone(const std::string& caption) {
    return waitFor([&] { return visibleWindows(caption).empty(); });
}

// The window that has the keyboard: the active one under a window manager, else the focus.
std::string focused(WindowManager windowManager) {
    std::string id = capture(windowManager == WindowManager::Absent ? "xdotool getwindowfocus"
                                                                    : "xdotool getactivewindow");
    while (!id.empty() && id.back() == '\n')
        id.pop_back();
    return id;
}

// Gives the window the keyboard as the user would: through the window manager when there is one,
// else the focus alone, which leaves the stacking as it is.
bool focus(WindowManager windowManager, const std::string& window) {
    if (windowManager == WindowManager::Absent)
        return xdotool("windowfocus --sync " + window);
    return xdotool("windowactivate --sync " + window);
}

bool clickMiddleOf(const std::string& window) {
    const WindowSize size = sizeOf(window);
    return xdotool("mousemove --window " + window + " " + std::to_string(size.width / 2) + " " +
                   std::to_string(size.height / 2) + " click 1");
}

class EndRecording : public ::testing::TestWithParam<WindowManager> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
    }
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

TEST_P(EndRecording, FloatsAboveTheUsersProgramWithoutTheFocusAndEndsTheRecording) {
    const WindowManager windowManager = GetParam();
    XSession session(windowManager);
    ASSERT_TRUE(session.ready());
    const fs::path typedInto = m_base / "typed.txt";
    session.startClient(TARVEX_TYPING_CLIENT, {typedInto.string(), "Typing Client"});
    ASSERT_TRUE(shows("Typing Client"));
    const std::string client = firstVisibleWindow("Typing Client");
    session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(shows(kFormCaption));
    ASSERT_TRUE(focus(windowManager, firstVisibleWindow(kFormCaption)));

    // The manager opens for an event with a title and a command; the focus starts in the title.
    ASSERT_TRUE(xdotool("type --delay 20 'Greet'"));
    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(xdotool("type --delay 10 'true'"));
    ASSERT_TRUE(xdotool("key alt+m"));
    ASSERT_TRUE(shows("Tarvex Macro Recorder"));
    ASSERT_TRUE(xdotool("type --delay 20 'Hello'"));
    ASSERT_TRUE(xdotool("key alt+r"));
    ASSERT_TRUE(shows("End Recording"));
    EXPECT_TRUE(gone("Tarvex Macro Recorder"));
    EXPECT_TRUE(gone(kFormCaption));
    const std::string endRecording = firstVisibleWindow("End Recording");
    EXPECT_NE(focused(windowManager), endRecording) << "it does not take the focus";
    if (windowManager != WindowManager::Absent) {
        EXPECT_NE(capture("xprop -id " + endRecording + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
                  std::string::npos)
            << "kept above the other windows";
    }

    // The user's program has the keys while the recording runs, and the window stays in view.
    ASSERT_TRUE(focus(windowManager, client));
    ASSERT_TRUE(xdotool("type --delay 40 'hi there'"));
    EXPECT_TRUE(waitFor([&] { return readText(typedInto) == "hi there"; })) << readText(typedInto);
    EXPECT_EQ(visibleWindows("End Recording").size(), 1u);
    EXPECT_EQ(focused(windowManager), client);

    ASSERT_TRUE(clickMiddleOf(endRecording));
    EXPECT_TRUE(shows("Tarvex Macro Recorder")) << "End Recording brings the manager back";
    EXPECT_TRUE(gone("End Recording"));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, EndRecording,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Fluxbox,
                                           WindowManager::Icewm, WindowManager::Absent),
                         [](const auto& info) { return std::string(windowManagerName(info.param)); });

} // namespace
