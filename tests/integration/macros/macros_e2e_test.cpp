// Macros as a user makes them, under a window manager with the real program: typing into an X
// client is recorded through the macro manager while the End Recording window floats above it,
// the macro is edited as text behind the installation's password, assigned to an event whose
// command starts another copy of the client, and played into that copy when Test makes the
// event run.
#include "platform/core/password_hash.h"
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>

namespace tarv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";
const std::string kTypingClient = TARVEX_TYPING_CLIENT;

bool xdotool(const std::string& arguments) {
    return run("xdotool " + arguments);
}

bool shows(const std::string& caption) {
    return waitFor([&] { return visibleWindows(caption).size() == 1; });
}

bool gone(const std::string& caption) {
    return waitFor([&] { return visibleWindows(caption).empty(); });
}

// Clicks the middle of a window's area, given in its dialog units.
bool clickInWindow(const std::string& window, int x, int y, int width, int height) {
    const WindowSize pixels = sizeOf(window);
    return xdotool("mousemove --window " + window + " " + std::to_string(x * pixels.width / width) + " " +
                   std::to_string(y * pixels.height / height) + " click 1");
}

class MacroSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
        // The password the installer would have written.
        std::ofstream initial(m_base / "data" / "tarvex.ud1", std::ios::binary);
        initial << tarv::password::encodeRecord(*tarv::password::hash("Secret", 4));
    }
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

TEST_F(MacroSession, RecordEditAssignAndPlayIntoTheProgramTheEventStarts) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    const fs::path recordedInto = m_base / "recorded.txt";
    const fs::path playedInto = m_base / "played.txt";

    session.startClient(kTypingClient, {recordedInto.string(), "Typing Client"});
    ASSERT_TRUE(shows("Typing Client"));
    const std::string client = firstVisibleWindow("Typing Client");
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 1; }, std::chrono::seconds(20)));
    const std::string form = firstVisibleWindow(kFormCaption);
    xdotool("windowactivate --sync " + form);

    // The event: its command starts a copy of the client of its own.
    const std::string command = kTypingClient + " " + playedInto.string() + " Event-Client";
    ASSERT_TRUE(xdotool("type --delay 20 'Greet'"));
    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(xdotool("type --delay 10 '" + command + "'"));
    // The pictures of the README's first macro, one for each step.
    screenshot("first_macro-1-event", form);

    // Record: the manager and the form step aside for the End Recording window.
    ASSERT_TRUE(xdotool("key alt+m"));
    ASSERT_TRUE(shows("Tarvex Macro Recorder"));
    ASSERT_TRUE(xdotool("type --delay 20 'Hello'"));
    screenshot("first_macro-2-record", firstVisibleWindow("Tarvex Macro Recorder"));
    ASSERT_TRUE(xdotool("key alt+r"));
    ASSERT_TRUE(shows("End Recording"));
    EXPECT_TRUE(gone("Tarvex Macro Recorder"));
    EXPECT_TRUE(gone(kFormCaption));
    const std::string endRecording = firstVisibleWindow("End Recording");
    EXPECT_NE(capture("xdotool getactivewindow"), endRecording + "\n") << "it does not take the focus";
    EXPECT_NE(capture("xprop -id " + endRecording + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
              std::string::npos)
        << "kept above the other windows";

    // The user types into their program, and it gets every key while the recording runs.
    ASSERT_TRUE(xdotool("windowactivate --sync " + client));
    ASSERT_TRUE(xdotool("type --delay 40 'hi there'"));
    EXPECT_TRUE(waitFor([&] { return readText(recordedInto) == "hi there"; })) << readText(recordedInto);
    screenshot("first_macro-3-type");
    ASSERT_TRUE(clickInWindow(endRecording, 75, 10, 150, 20));
    ASSERT_TRUE(shows("Tarvex Macro Recorder")) << "End Recording brings the manager back";
    EXPECT_TRUE(gone("End Recording"));
    screenshot("first_macro-4-ended", firstVisibleWindow("Tarvex Macro Recorder"));

    // Edit behind the installation's password: a look at the change dialog first.
    xdotool("windowactivate --sync " + firstVisibleWindow("Tarvex Macro Recorder"));
    ASSERT_TRUE(xdotool("key alt+e"));
    ASSERT_TRUE(shows("Tarvex Password"));
    screenshot("macros-password", firstVisibleWindow("Tarvex Password"));
    ASSERT_TRUE(xdotool("key alt+p"));
    ASSERT_TRUE(shows("Tarvex Change Password"));
    screenshot("macros-change_password", firstVisibleWindow("Tarvex Change Password"));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(gone("Tarvex Change Password"));
    ASSERT_TRUE(xdotool("type --delay 20 'Secret'"));
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(shows("Edit Macro - Hello"));
    ASSERT_TRUE(xdotool("key ctrl+End"));
    ASSERT_TRUE(xdotool("type --delay 20 ' done'"));
    ASSERT_TRUE(xdotool("key alt+s"));
    screenshot("macros-edit_macro", firstVisibleWindow("Edit Macro - Hello"));
    ASSERT_TRUE(xdotool("key alt+c"));
    ASSERT_TRUE(gone("Edit Macro - Hello"));

    // Assign, and Test: the event runs at the next due check and starts its client.
    ASSERT_TRUE(xdotool("key alt+a"));
    ASSERT_TRUE(gone("Tarvex Macro Recorder"));
    screenshot("first_macro-5-assign", form);
    // Alt+T also belongs to the Start Time label; Test is clicked. It is at (145, 37), 48 x 14 units.
    ASSERT_TRUE(clickInWindow(form, 169, 44, 274, 242));
    ASSERT_TRUE(waitFor([&] {
        return readText(m_base / "data" / "tarvex.bin").find("Greet") != std::string::npos;
    })) << "Test saves the event";
    EXPECT_TRUE(waitFor([&] { return readText(playedInto).find("hi there done") != std::string::npos; },
                        std::chrono::seconds(130)))
        << "the macro played into the started client: '" << readText(playedInto) << "'";
    EXPECT_EQ(readText(playedInto), "hi there done");
    EXPECT_EQ(readText(recordedInto), "hi there") << "nothing went to the first client";

    const std::string log = readText(m_base / "data" / "tarvex.log");
    EXPECT_TRUE(
        std::regex_match(log, std::regex("Greet\r\n" + std::regex_replace(command, std::regex("[.]"), "[.]") +
                                         "\r\n[0-9]{2}/[0-9]{2}/[0-9]{2}\r\n[0-9]{2}:[0-9]{2} (AM|PM)\r\n")))
        << log;

    xdotool("windowactivate --sync " + form);
    ASSERT_TRUE(xdotool("key alt+x"));
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 2; })) << "Exit asks";
    ASSERT_TRUE(xdotool("key alt+y"));
    EXPECT_TRUE(waitFor([&] { return waitpid(tarvex, nullptr, WNOHANG) == tarvex; }));
}

// The End Recording window never has the focus, so the keyboard's way to end a recording is the
// recorder's own Ctrl+Break; Play then types into the program the window manager gives the focus
// back to once the manager and the form have gone.
class MacroSessionUnder : public MacroSession, public ::testing::WithParamInterface<WindowManager> {};

TEST_P(MacroSessionUnder, CtrlBreakEndsTheRecordingAndPlayTypesIntoTheProgramBehind) {
    XSession session(GetParam());
    ASSERT_TRUE(session.ready());
    const fs::path typedInto = m_base / "typed.txt";
    session.startClient(kTypingClient, {typedInto.string(), "Typing Client"});
    ASSERT_TRUE(shows("Typing Client"));
    const std::string client = firstVisibleWindow("Typing Client");
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 1; }, std::chrono::seconds(20)));
    xdotool("windowactivate --sync " + firstVisibleWindow(kFormCaption));

    // The manager opens for an event with a title and a command.
    ASSERT_TRUE(xdotool("type --delay 20 'Again'"));
    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(xdotool("type --delay 20 'true'"));
    ASSERT_TRUE(xdotool("key alt+m"));
    ASSERT_TRUE(shows("Tarvex Macro Recorder"));
    ASSERT_TRUE(xdotool("type --delay 20 'Keys'"));
    ASSERT_TRUE(xdotool("key alt+r"));
    ASSERT_TRUE(shows("End Recording"));
    // The user's program, the one they worked in before the form, has the keyboard again.
    ASSERT_TRUE(waitFor([&] { return capture("xdotool getactivewindow") == client + "\n"; }))
        << capture("xdotool getactivewindow");
    ASSERT_TRUE(xdotool("type --delay 40 'abc'"));
    EXPECT_TRUE(waitFor([&] { return readText(typedInto) == "abc"; })) << readText(typedInto);
    ASSERT_TRUE(xdotool("key ctrl+Pause"));
    ASSERT_TRUE(shows("Tarvex Macro Recorder")) << "Ctrl+Break ends the recording and the window";
    EXPECT_TRUE(gone("End Recording"));
    EXPECT_EQ(visibleWindows(kFormCaption).size(), 1u);

    const std::string manager = firstVisibleWindow("Tarvex Macro Recorder");
    ASSERT_TRUE(xdotool("windowactivate --sync " + manager));
    ASSERT_TRUE(xdotool("key alt+p"));
    EXPECT_TRUE(waitFor([&] { return readText(typedInto) == "abcabc"; })) << readText(typedInto);
    ASSERT_TRUE(shows("Tarvex Macro Recorder")) << "the end of the playback brings the manager back";
    EXPECT_EQ(readText(typedInto), "abcabc") << "the keys, and no Ctrl+Break, went to the client";

    xdotool("windowactivate --sync " + firstVisibleWindow("Tarvex Macro Recorder"));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(gone("Tarvex Macro Recorder"));
    xdotool("windowactivate --sync " + firstVisibleWindow(kFormCaption));
    ASSERT_TRUE(xdotool("key alt+x"));
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 2; })) << "Exit asks";
    ASSERT_TRUE(xdotool("key alt+y"));
    EXPECT_TRUE(waitFor([&] { return waitpid(tarvex, nullptr, WNOHANG) == tarvex; }));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MacroSessionUnder,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Fluxbox,
                                           WindowManager::Icewm),
                         [](const auto& info) { return std::string(windowManagerName(info.param)); });

} // namespace

} // namespace tarv::test
