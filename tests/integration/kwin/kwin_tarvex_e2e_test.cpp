// tarvex on KWin as a KDE user runs it: the form on Wayland, an event due at the next minute
// whose macro types into a native program (weston-terminal, whose shell writes what it is
// typed into a file). When the program is not running the event starts it and the macro types
// into the new window; when it is running, its window is brought forward over the form instead
// of a second start, and the macro types there. Play from the macro manager, opened with the
// keys a user types, types into the window the focus goes back to once the manager and the form
// have stepped aside.
#include "platform/core/files.h"
#include "platform/core/poll_event_loop.h"
#include "platform/shell/kwin/kwin_shell.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"
#include "tests/support/coming_minute.h"
#include "tests/support/event_files.h"
#include "tests/support/kwin_session.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <linux/input-event-codes.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

const std::string kTerminal = "/usr/bin/weston-terminal";
// The pauses of a macro written as text where tarvex is not told otherwise.
constexpr std::uint16_t kUsualTiming = 500;

// What the logging client's log says: the text its key presses typed, and where in its window
// the left button went down ("x y").
std::string typedInto(const std::string& log) {
    std::string text;
    std::istringstream lines(readText(log));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, key, state, time, received;
        if (fields >> word >> key >> state >> time >> received && word == "key" && state == "down" &&
            line.size() > static_cast<std::size_t>(fields.tellg()))
            text += line.substr(static_cast<std::size_t>(fields.tellg()) + 1);
    }
    return text;
}
std::string leftPressAt(const std::string& log) {
    std::istringstream lines(readText(log));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, button, state, time, x, y;
        if (fields >> word >> button >> state >> time >> x >> y && word == "button" && button == "272" &&
            state == "down")
            return x + " " + y;
    }
    return "";
}

class TarvexOnKWin : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
        // The terminal's shell: what it is typed comes out of the terminal's line discipline
        // line by line, into the file.
        const std::string shell = (m_base / "typed-into.sh").string();
        ASSERT_TRUE(
            files::writeFileAtomically(shell, "#!/bin/sh\nexec cat >>\"$TARVEX_TEST_TYPED\"\n", 0700).ok());
        setenv("SHELL", shell.c_str(), 1);
        setenv("TARVEX_TEST_TYPED", m_typed.c_str(), 1);
        m_session = std::make_unique<KWinSession>(KWinSessionOptions{{}, {TARVEX_BUILD_SHARE}});
        ASSERT_TRUE(m_session->ready()) << m_session->log();
    }
    void TearDown() override {
        if (m_tarvex > 0) {
            kill(m_tarvex, SIGKILL);
            waitpid(m_tarvex, nullptr, 0);
        }
        m_session.reset();
    }

    // An event due at the next minute runs the command and plays the macro that does what first
    // says, then types text and Enter, with pauses of timing ms between the records.
    void writeEvent(const std::string& command, const std::string& text, std::uint16_t timing,
                    const std::string& first = "") {
        const std::uint16_t client = RECORDERLOGON(16, 0, 0);
        ASSERT_NE(client, 0);
        SETMACROTIMING(timing);
        CBaseData data;
        addTextMacro(data, client, "Type", first + text + "_enter");
        addOnceEvent(data, "Greet", command, "Type", comingMinuteAfterStart());
        writeDataFiles(m_base / "data", client, data);
        FREEMACROS(client);
    }

    void startTarvex() {
        m_tarvex = fork();
        ASSERT_GE(m_tarvex, 0);
        if (m_tarvex > 0)
            return;
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        if (!std::freopen((m_base / "stderr").c_str(), "w", stderr))
            _exit(126);
        execl(TARVEX_PROGRAM, TARVEX_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }

    std::string said() const { return readText(m_base / "stderr"); }
    // KWin's windows as tarvex's shell sees them; nullptr when KWin cannot be asked.
    Shell* shell() {
        if (!m_shell) {
            Result<std::unique_ptr<Shell>> opened = kwin::openKWinShell(m_loop, nullptr);
            if (!opened)
                return nullptr;
            m_shell = std::move(*opened);
        }
        return m_shell.get();
    }
    // The window KWin has active and its process; 0 and 0 when none.
    TopLevelWindow active() {
        if (!shell())
            return {};
        const ShellWindow window = m_shell->activeWindow();
        for (const TopLevelWindow& listed : m_shell->topLevelWindows()) {
            if (listed.window == window)
                return listed;
        }
        return {};
    }
    ProcessId activeProcess() { return active().processId; }
    std::size_t windowsOf(pid_t process) {
        std::size_t count = 0;
        for (const TopLevelWindow& window : shell()->topLevelWindows())
            count += window.processId == process ? 1 : 0;
        return count;
    }
    std::string typed() const { return readText(m_typed); }

    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
    const std::string m_typed = (m_base / "typed").string();
    std::unique_ptr<KWinSession> m_session;
    PollEventLoop m_loop;
    std::unique_ptr<Shell> m_shell;
    pid_t m_tarvex = 0;
};

TEST_F(TarvexOnKWin, AnEventStartsANativeProgramAndItsMacroTypesIntoIt) {
    writeEvent("weston-terminal", "started1", kUsualTiming);
    startTarvex();
    EXPECT_TRUE(waitFor([&] { return typed() == "started1\n"; }, std::chrono::seconds(140)))
        << "typed: '" << typed() << "'\n"
        << said();
    EXPECT_EQ(m_session->processesOf(kTerminal).size(), 1u);
    EXPECT_EQ(said().find("cannot be"), std::string::npos) << said();
}

TEST_F(TarvexOnKWin, ARunningProgramIsTypedIntoNotStartedAgainThenPlayFromTheManagerTypesWhereTheFocusGoes) {
    const pid_t terminal = m_session->startClient(kTerminal);
    ASSERT_TRUE(waitFor([&] { return activeProcess() == terminal; }));
    // The click is for the manager's play below; into the terminal it only sets the cursor. No
    // pauses: the macro has played as its Enter arrives, so the manager's play below never finds
    // it still playing (and refused, as a play is then).
    writeEvent("weston-terminal", "running1", 0, "_mouseMove 40 30_LbuttonDown 40 30_LbuttonUp 40 30 ");
    startTarvex();
    ASSERT_TRUE(waitFor([&] { return activeProcess() == m_tarvex; }, std::chrono::seconds(20)))
        << "the form comes up over the terminal\n"
        << said();
    EXPECT_TRUE(waitFor([&] { return typed() == "running1\n"; }, std::chrono::seconds(140)))
        << "typed: '" << typed() << "'\n"
        << said();
    EXPECT_EQ(activeProcess(), terminal) << "the terminal was brought forward";
    EXPECT_EQ(m_session->processesOf(kTerminal), std::vector<pid_t>{terminal}) << "no second copy";

    // Play from the macro manager, in the same session. The user works in another program...
    const std::string clientLog = (m_base / "client.log").string();
    const pid_t client = m_session->startClient(TARVEX_WAYLAND_TEXT_CLIENT, {clientLog});
    ASSERT_TRUE(waitFor([&] { return activeProcess() == client; }));
    // ...goes back to the form...
    ShellWindow form = 0;
    for (const TopLevelWindow& window : shell()->topLevelWindows()) {
        if (window.processId == m_tarvex)
            form = window.window;
    }
    ASSERT_NE(form, 0u) << "the form is listed";
    bool forward = false;
    shell()->bringForward(form, [&](bool done) { forward = done; });
    ASSERT_TRUE(forward && waitFor([&] { return active().window == form; }));
    // ...opens the manager for an event, which wants a title and a command first (the title
    // box has the focus)...
    ASSERT_TRUE(m_session->type("Play test"));
    ASSERT_TRUE(m_session->press({KEY_TAB}));
    ASSERT_TRUE(m_session->type("true"));
    ASSERT_TRUE(m_session->press({KEY_LEFTALT, KEY_M}));
    ASSERT_TRUE(waitFor([&] {
        const TopLevelWindow now = active();
        return now.processId == m_tarvex && now.window != form;
    })) << "the macro manager opens\n"
        << said();
    // ...and plays the first macro of the list: the manager and the form step aside, the click
    // lands where the macro says in the window of the program the focus goes back to, and the
    // keys go there.
    ASSERT_TRUE(m_session->press({KEY_LEFTALT, KEY_P}));
    EXPECT_TRUE(waitFor([&] { return typedInto(clientLog) == "running1\r"; }))
        << readText(clientLog) << said();
    EXPECT_EQ(leftPressAt(clientLog), "40 30") << readText(clientLog);
    EXPECT_EQ(typed(), "running1\n") << "nothing more went to the terminal";
    // Once the macro has played, the form and the manager come back (as new windows to KWin).
    EXPECT_TRUE(waitFor([&] { return activeProcess() == m_tarvex && windowsOf(m_tarvex) == 2; })) << said();
    EXPECT_EQ(m_session->processesOf(kTerminal), std::vector<pid_t>{terminal});
    EXPECT_EQ(said().find("cannot be"), std::string::npos) << said();
}

} // namespace
} // namespace tarv::test
