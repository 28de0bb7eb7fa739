/*
 * Runs events through EventActions against a real X display and checks when a command brings a
 * running program forward and when it starts another copy. Two clients are started, and the second
 * is activated before each of the first three events so that the target has to come forward again.
 * A recording player stands in for macro playback, and the log file is counted to see that each
 * event left a record. Results arrive through the event loop, so the waits on the player and the
 * log must keep processing it.
 */
#include "platform/shell/x11/x11_shell.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_actions.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarv::test {

namespace {

const std::string kTargetClient = TARVEX_TEST_TARGET_CLIENT;
const std::string kOtherClient = TARVEX_TEST_OTHER_CLIENT;

// Keeps the requests in order instead of playing them, so the test can see when a macro was
// released and at which window.
class RecordingPlayer final : public EventMacroPlayer {
  public:
    void playEventMacro(const EventMacroPlay& request) override { plays.push_back(request); }
    std::vector<EventMacroPlay> plays;
};

// A record is four lines, so 12 newlines count as 3 records, and 13 to 15 still count as 3 until
// the fourth line is complete. A file that cannot be opened counts as 0.
std::size_t logRecords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) / 4;
}

class RunEventOnX11 : public ::testing::TestWithParam<WindowManager> {};

TEST_P(RunEventOnX11, ARunningProgramIsFoundByItsFileAndBroughtForward) {
    // Nothing here may end the session, whatever the events say.
    setenv("TARVEX_SESSION_COMMAND", "true", 1);
    XSession session(GetParam());
    PollEventLoop loop;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);

    // The client can be started by its name, and by a lower-case name that leads to the same file.
    std::string bin =
        std::filesystem::temp_directory_path().string() + "/tarvex-run-event-" + std::to_string(getpid());
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(kTargetClient, bin + "/TarvexTestClient.run");
    // No link is called "TarvexTestClient" without its ending, yet that command is expected to
    // find the running client. The lower-case link gives a command that differs in case but can
    // still be started.
    std::filesystem::create_symlink(kTargetClient, bin + "/tarvextestclient");
    // The new directory comes first so that its links win over programs of the same name elsewhere
    // in PATH.
    std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    std::string log = bin + "/tarvex.log";

    session.startClient(kTargetClient);
    ShellWindow target = 0;
    ASSERT_TRUE(waitFor([&] { return (target = windowOf(*shell, kTargetClient)) != 0; }));
    session.startClient(kOtherClient);
    ShellWindow other = 0;
    ASSERT_TRUE(waitFor([&] { return (other = windowOf(*shell, kOtherClient)) != 0; }));

    CBaseData data;
    data.m_nRecorderClient = 2;
    auto macro = std::make_unique<CMacro>();
    macro->m_strName = "Fill";
    macro->m_nSlot = 4;
    data.addMacro(std::move(macro));
    RecordingPlayer player;
    SystemClock clock;
    EventActions actions(data, clock, *shell, player);
    actions.setLogPath(log);
    actions.setNotifyWindow(5);

    for (const std::string& command :
         {kTargetClient, std::string("TarvexTestClient.run"), std::string("TarvexTestClient")}) {
        // Without this step the target would still be active from the round before, and the second
        // and third commands would prove nothing.
        ASSERT_TRUE(waitFor([&] { return activate(*shell, loop, other) == true; }));
        // Requests pile up over the rounds, so the wait below looks for growth beyond this count,
        // not for a non-empty list.
        const std::size_t plays = player.plays.size();
        CEvent event;
        event.m_strTitle = "Bring forward";
        event.m_strCommand = command;
        event.m_strMacro = "Fill";
        actions.runEvent(event);

        // The macro waits for the window to be active, and then goes to it.
        EXPECT_TRUE(waitFor([&] {
            // The loop has to turn inside the condition, because the macro is released by work
            // done there after runEvent has returned.
            loop.processEvents(10);
            return player.plays.size() > plays;
        })) << command;
        EXPECT_EQ(shell->activeWindow(), target) << command;
        EXPECT_EQ(session.processesOf(kTargetClient).size(), 1u) << command << " started no second copy";
        ASSERT_FALSE(player.plays.empty());
        EXPECT_EQ(player.plays.back().targetWindow, target) << command;
        // The offset is the target's client origin on the screen; a window without one is compared
        // as -1,-1.
        EXPECT_EQ(player.plays.back().offset, shell->clientOrigin(target).value_or(ScreenPoint{-1, -1}));
    }
    EXPECT_EQ(logRecords(log), 3u);

    // One target process is already running, so the two starts must bring the count to 2 and then
    // 3. A name in another case, or the same name with an argument, does not match the running
    // program.
    std::size_t copies = 1;
    for (const std::string& command :
         {std::string("tarvextestclient"), std::string("TarvexTestClient.run --second")}) {
        CEvent event;
        event.m_strTitle = "Start another";
        event.m_strCommand = command;
        actions.runEvent(event);
        ++copies;
        EXPECT_TRUE(waitFor([&] { return session.processesOf(kTargetClient).size() == copies; }))
            << command << " starts a copy of its own";
    }
    // A start's record is written once its result is back on the loop.
    EXPECT_TRUE(waitFor([&] {
        loop.processEvents(10);
        // Three records from bringing the window forward and two from the starts make 5, or 20
        // lines.
        return logRecords(log) == 5u;
    })) << logRecords(log);

    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, so a failed clean-up
    // cannot fail the test.
    std::filesystem::remove_all(bin, ignored);
}

// The same test runs under three window managers and with none, since activating a window works
// differently without one. The last argument puts the manager's name into the test's name.
INSTANTIATE_TEST_SUITE_P(WindowManagers, RunEventOnX11,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Fluxbox,
                                           WindowManager::Icewm, WindowManager::Absent),
                         [](const auto& info) { return std::string(windowManagerName(info.param)); });

} // namespace

} // namespace tarv::test
