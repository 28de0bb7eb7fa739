// The whole way on GNOME: the real tarvex on a headless GNOME Shell (native Wayland, the window
// list extension on, the desktop portal on the session's bus) starts an event's program at its
// minute and plays its macro into the program's window once the user has allowed it; then Play
// from the macro manager types into the window the focus goes back to.
#include "platform/core/files.h"
#include "platform/core/poll_event_loop.h"
#include "platform/shell/gnome/gnome_shell.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"
#include "scheduler/resources/strings.h"
#include "tests/support/coming_minute.h"
#include "tests/support/event_files.h"
#include "tests/support/gnome_session.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kAlt = 0xffe9; // Alt_L
constexpr std::uint32_t kTab = 0xff09;

std::string typedText(const std::string& log) {
    std::string text;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, code, state, time, received, typed;
        if (words >> kind >> code >> state >> time >> received >> typed && kind == "key" && state == "down")
            text += typed;
    }
    return text;
}

// Keys the client's log has seen go down and not yet up.
int keysHeld(const std::string& log) {
    std::map<std::string, int> held;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, code, state;
        if (words >> kind >> code >> state && kind == "key")
            held[code] = state == "down" ? 1 : 0;
    }
    int count = 0;
    for (const auto& [code, down] : held)
        count += down;
    return count;
}

class GnomeTarvex : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_gnome.ready()) << m_gnome.why();
        fs::create_directory(m_base / "run");
        fs::permissions(m_base / "run", fs::perms::owner_all);
        ASSERT_TRUE(files::makePrivateDirectory((m_base / "data").string()).ok());
    }
    void TearDown() override {
        if (m_tarvex > 0) {
            kill(m_tarvex, SIGKILL);
            waitpid(m_tarvex, nullptr, 0);
        }
    }

    // One macro and one event due at the next minute that starts the client with it.
    void writeFiles(const std::string& macroText, const std::string& command) {
        const std::uint16_t client = RECORDERLOGON(16, 0, 0);
        ASSERT_NE(client, 0);
        CBaseData data;
        addTextMacro(data, client, "Greet", macroText);
        addOnceEvent(data, "Native", command, "Greet", comingMinuteAfterStart());
        writeDataFiles(m_base / "data", client, data);
        FREEMACROS(client);
    }

    // tarvex as a GNOME user starts it: native Wayland, no X display.
    void startTarvex() {
        m_tarvex = fork();
        ASSERT_GE(m_tarvex, 0);
        if (m_tarvex > 0)
            return;
        unsetenv("DISPLAY");
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        setenv("TARVEX_DATA_DIR", (m_base / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_base / "run").c_str(), 1);
        setenv("TARVEX_SESSION_COMMAND", "/bin/true", 1);
        // Through it the test sees when tarvex itself has taken a window as the active one.
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        if (!std::freopen((m_base / "stderr").c_str(), "w", stderr))
            _exit(126);
        execl(TARVEX_PROGRAM, TARVEX_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }

    std::string said() const { return readText(m_base / "stderr"); }

    // The windows of tarvex's own process the window list extension shows.
    std::vector<ShellWindow> windowsOfTarvex(Shell& shell) {
        std::vector<ShellWindow> windows;
        for (const TopLevelWindow& window : shell.topLevelWindows()) {
            if (window.processId == static_cast<ProcessId>(m_tarvex))
                windows.push_back(window.window);
        }
        return windows;
    }

    GnomeSession m_gnome{GnomeCompositor::GnomeShell, {{kWindowListExtension, TARVEX_GNOME_EXTENSION}}};
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
    pid_t m_tarvex = 0;
};

TEST_F(GnomeTarvex, AnEventsMacroAndPlayFromTheManagerTypeIntoANativeProgramOnceAllowed) {
    const std::string log = (m_base / "client.log").string();
    writeFiles("Hi there", std::string(TARVEX_WAYLAND_TEXT_CLIENT) + " " + log + " tarvex-e2e");
    startTarvex();
    // The minute comes; the program starts and is brought forward, and the macro's first key asks
    // the desktop, whose dialog takes the keyboard from it.
    ASSERT_TRUE(
        waitFor([&] { return readText(log).find("unfocus") != std::string::npos; }, std::chrono::seconds(95)))
        << readText(log) << said();
    ASSERT_TRUE(m_gnome.answerConsentDialog());
    // The playback is over once the macro's last key is up again; until then a play is refused.
    EXPECT_TRUE(waitFor([&] { return typedText(readText(log)) == "Hithere" && keysHeld(readText(log)) == 0; },
                        std::chrono::seconds(20)))
        << readText(log) << said();
    EXPECT_EQ(m_gnome.processesOf(TARVEX_WAYLAND_TEXT_CLIENT).size(), 1u);
    EXPECT_EQ(said().find("cannot play"), std::string::npos) << said();
    EXPECT_EQ(said().find("second copy"), std::string::npos) << said();

    // Play from the macro manager: the user goes back to the form, opens the manager for an event
    // (a title and a command first; the title box has the focus) and plays the first macro. The
    // manager and the form step aside, and the macro types into the window the focus goes back
    // to, with no second dialog. The keys that open a window and press its buttons wait until
    // tarvex has that window as its active one.
    PollEventLoop loop;
    auto shell = GnomeShell::connect(loop);
    ASSERT_TRUE(shell.ok()) << shell.error().message;
    const std::vector<ShellWindow> form = windowsOfTarvex(**shell);
    ASSERT_EQ(form.size(), 1u) << "the form alone";
    bool activated = false;
    (*shell)->bringForward(form.front(), [&](bool done) { activated = done; });
    ASSERT_TRUE(activated);
    ASSERT_TRUE(waitFor([&] { return m_gnome.activeInProgram(m_tarvex, std::string(res::kAppTitle)); }));
    ASSERT_TRUE(m_gnome.typeText("Play test") && m_gnome.typeKeysyms({kTab}) && m_gnome.typeText("true"));
    ASSERT_TRUE(m_gnome.typeHolding(kAlt, {'m'}));
    ASSERT_TRUE(waitFor([&] { return m_gnome.activeInProgram(m_tarvex, "Tarvex Macro Recorder"); }))
        << "the macro manager opens; " << said();
    ASSERT_TRUE(m_gnome.typeHolding(kAlt, {'p'}));
    EXPECT_TRUE(waitFor([&] { return typedText(readText(log)) == "HithereHithere"; }))
        << readText(log) << said();
    EXPECT_TRUE(waitFor([&] { return windowsOfTarvex(**shell).size() == 2; }))
        << "the playback's end brings the form and the manager back; " << said();
    EXPECT_EQ(said().find("cannot play"), std::string::npos) << said();
    EXPECT_EQ(said().find("did not come back"), std::string::npos) << said();
}

} // namespace
} // namespace tarv::test
