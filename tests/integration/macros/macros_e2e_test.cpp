// Macros as a user makes them, under a window manager with the real program: typing into an X
// client is recorded through the macro manager while the End Recording window floats above it,
// the macro is edited as text behind the installation's password, assigned to an event whose
// command starts another copy of the client, and played into that copy when Test makes the
// event run.
#include "platform/core/password_hash.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace tarv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";
const std::string kTypingClient = TARVEX_TYPING_CLIENT;

std::string capture(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    pclose(pipe);
    return output;
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

bool xdotool(const std::string& arguments) {
    return run("xdotool " + arguments);
}

std::vector<std::string> visibleWindows(const std::string& caption) {
    std::istringstream ids(capture("xdotool search --onlyvisible --name '^" + caption + "$' 2>/dev/null"));
    std::vector<std::string> result;
    for (std::string id; ids >> id;)
        result.push_back(id);
    return result;
}

bool shows(const std::string& caption) {
    return waitFor([&] { return visibleWindows(caption).size() == 1; });
}

bool gone(const std::string& caption) {
    return waitFor([&] { return visibleWindows(caption).empty(); });
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Saves a picture of the screen where TARVEX_SHOTS_DIR asks for one, to look at by eye.
void screenshot(const std::string& name) {
    if (const char* directory = std::getenv("TARVEX_SHOTS_DIR"))
        run("import -window root '" + std::string(directory) + "/" + name + ".png'");
}

// Clicks the middle of a window's area, given in its dialog units.
bool clickInWindow(const std::string& window, int x, int y, int width, int height) {
    std::istringstream lines(capture("xdotool getwindowgeometry --shell " + window));
    int pixelWidth = 0, pixelHeight = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WIDTH=", 0) == 0)
            pixelWidth = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0)
            pixelHeight = std::stoi(line.substr(7));
    }
    return xdotool("mousemove --window " + window + " " + std::to_string(x * pixelWidth / width) + " " +
                   std::to_string(y * pixelHeight / height) + " click 1");
}

class MacroSession : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvex-macros-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        fs::create_directories(m_base / "data");
        fs::create_directory(m_base / "run");
        chmod((m_base / "run").c_str(), 0700);
        chmod((m_base / "data").c_str(), 0700);
        setenv("TARVEX_DATA_DIR", (m_base / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_base / "run").c_str(), 1);
        setenv("TARVEX_SESSION_COMMAND", "/bin/true", 1);
        // The password the installer would have written.
        std::ofstream initial(m_base / "data" / "tarvex.ud1", std::ios::binary);
        initial << tarv::password::encodeRecord(*tarv::password::hash("Secret", 4));
    }
    void TearDown() override { fs::remove_all(m_base); }

    fs::path m_base;
};

TEST_F(MacroSession, RecordEditAssignAndPlayIntoTheProgramTheEventStarts) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    const fs::path recordedInto = m_base / "recorded.txt";
    const fs::path playedInto = m_base / "played.txt";

    session.startClient(kTypingClient, {recordedInto.string(), "Typing Client"});
    ASSERT_TRUE(shows("Typing Client"));
    const std::string client = visibleWindows("Typing Client").front();
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 1; }, std::chrono::seconds(20)));
    const std::string form = visibleWindows(kFormCaption).front();
    xdotool("windowactivate --sync " + form);

    // The event: its command starts a copy of the client of its own.
    const std::string command = kTypingClient + " " + playedInto.string() + " Event-Client";
    ASSERT_TRUE(xdotool("type --delay 20 'Greet'"));
    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(xdotool("type --delay 10 '" + command + "'"));

    // Record: the manager and the form step aside for the End Recording window.
    ASSERT_TRUE(xdotool("key alt+m"));
    ASSERT_TRUE(shows("Tarvex Macro Recorder"));
    ASSERT_TRUE(xdotool("type --delay 20 'Hello'"));
    screenshot("macros-macro_manager");
    ASSERT_TRUE(xdotool("key alt+r"));
    ASSERT_TRUE(shows("End Recording"));
    EXPECT_TRUE(gone("Tarvex Macro Recorder"));
    EXPECT_TRUE(gone(kFormCaption));
    const std::string endRecording = visibleWindows("End Recording").front();
    EXPECT_NE(capture("xdotool getactivewindow"), endRecording + "\n") << "it does not take the focus";
    EXPECT_NE(capture("xprop -id " + endRecording + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
              std::string::npos)
        << "kept above the other windows";

    // The user types into their program, and it gets every key while the recording runs.
    ASSERT_TRUE(xdotool("windowactivate --sync " + client));
    ASSERT_TRUE(xdotool("type --delay 40 'hi there'"));
    EXPECT_TRUE(waitFor([&] { return readFile(recordedInto) == "hi there"; })) << readFile(recordedInto);
    screenshot("macros-end_recording");
    ASSERT_TRUE(clickInWindow(endRecording, 75, 10, 150, 20));
    ASSERT_TRUE(shows("Tarvex Macro Recorder")) << "End Recording brings the manager back";
    EXPECT_TRUE(gone("End Recording"));

    // Edit behind the installation's password: a look at the change dialog first.
    xdotool("windowactivate --sync " + visibleWindows("Tarvex Macro Recorder").front());
    ASSERT_TRUE(xdotool("key alt+e"));
    ASSERT_TRUE(shows("Tarvex Password"));
    screenshot("macros-password");
    ASSERT_TRUE(xdotool("key alt+p"));
    ASSERT_TRUE(shows("Tarvex Change Password"));
    screenshot("macros-change_password");
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(gone("Tarvex Change Password"));
    ASSERT_TRUE(xdotool("type --delay 20 'Secret'"));
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(shows("Edit Macro - Hello"));
    ASSERT_TRUE(xdotool("key ctrl+End"));
    ASSERT_TRUE(xdotool("type --delay 20 ' done'"));
    ASSERT_TRUE(xdotool("key alt+s"));
    screenshot("macros-edit_macro");
    ASSERT_TRUE(xdotool("key alt+c"));
    ASSERT_TRUE(gone("Edit Macro - Hello"));

    // Assign, and Test: the event runs at the next due check and starts its client.
    ASSERT_TRUE(xdotool("key alt+a"));
    ASSERT_TRUE(gone("Tarvex Macro Recorder"));
    // Alt+T also belongs to the Start Time label; Test is clicked. It is at (145, 37), 48 x 14 units.
    ASSERT_TRUE(clickInWindow(form, 169, 44, 274, 242));
    ASSERT_TRUE(waitFor([&] {
        return readFile(m_base / "data" / "tarvex.bin").find("Greet") != std::string::npos;
    })) << "Test saves the event";
    EXPECT_TRUE(waitFor([&] { return readFile(playedInto).find("hi there done") != std::string::npos; },
                        std::chrono::seconds(130)))
        << "the macro played into the started client: '" << readFile(playedInto) << "'";
    EXPECT_EQ(readFile(playedInto), "hi there done");
    EXPECT_EQ(readFile(recordedInto), "hi there") << "nothing went to the first client";

    const std::string log = readFile(m_base / "data" / "tarvex.log");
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
    const std::string client = visibleWindows("Typing Client").front();
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 1; }, std::chrono::seconds(20)));
    xdotool("windowactivate --sync " + visibleWindows(kFormCaption).front());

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
    EXPECT_TRUE(waitFor([&] { return readFile(typedInto) == "abc"; })) << readFile(typedInto);
    ASSERT_TRUE(xdotool("key ctrl+Pause"));
    ASSERT_TRUE(shows("Tarvex Macro Recorder")) << "Ctrl+Break ends the recording and the window";
    EXPECT_TRUE(gone("End Recording"));
    EXPECT_EQ(visibleWindows(kFormCaption).size(), 1u);

    const std::string manager = visibleWindows("Tarvex Macro Recorder").front();
    ASSERT_TRUE(xdotool("windowactivate --sync " + manager));
    ASSERT_TRUE(xdotool("key alt+p"));
    EXPECT_TRUE(waitFor([&] { return readFile(typedInto) == "abcabc"; })) << readFile(typedInto);
    ASSERT_TRUE(shows("Tarvex Macro Recorder")) << "the end of the playback brings the manager back";
    EXPECT_EQ(readFile(typedInto), "abcabc") << "the keys, and no Ctrl+Break, went to the client";

    xdotool("windowactivate --sync " + visibleWindows("Tarvex Macro Recorder").front());
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(gone("Tarvex Macro Recorder"));
    xdotool("windowactivate --sync " + visibleWindows(kFormCaption).front());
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
