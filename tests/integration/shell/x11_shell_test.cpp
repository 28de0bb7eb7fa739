/*
 * Drives the X11 shell port against real clients on a throwaway display and checks what it reports
 * about windows, started programs and the end of a session. Each test makes the display first,
 * then the event loop, then connects the shell, so that they are destroyed in the opposite order.
 * Windows are found by polling for their program file, because clients and window managers act in
 * their own time. The answer to bringForward comes through a callback and needs the loop to be
 * turned. Parameterised tests run under several window managers and without one; the others fix
 * the setting they need.
 */
#include "platform/core/clock.h"
#include "platform/core/window_messages.h"
#include "platform/input/x11/x11_input_port.h"
#include "platform/shell/x11/x11_shell.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <xcb/xcb.h>

namespace tarv::test {

namespace {

// Two different program files, because windowOf tells windows apart by the program file alone.
const std::string kTargetClient = TARVEX_TEST_TARGET_CLIENT;
const std::string kOtherClient = TARVEX_TEST_OTHER_CLIENT;

// Asks the window manager to minimise the window, as a taskbar would.
void minimize(const std::string& display, ShellWindow window) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char* name = "WM_CHANGE_STATE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atom->atom;
    message.data.data32[0] = 3; // IconicState
    // Sent to the root window with the substructure masks, because that is where a window manager
    // listens for requests about top-level windows; sent to the window itself it would reach only
    // the client.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // The request sits in the connection's output buffer until it is flushed, so this must come
    // before the disconnect.
    xcb_flush(connection);
    std::free(atom);
    xcb_disconnect(connection);
}

// Viewable means that the window and all its ancestors are mapped, so hiding either the client
// window or the frame around it counts as minimised. A window that no longer exists gives a null
// reply and also reads as false.
bool isViewable(const std::string& display, ShellWindow window) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), nullptr);
    bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    xcb_disconnect(connection);
    return viewable;
}

class X11ShellTest : public ::testing::TestWithParam<WindowManager> {};

TEST_P(X11ShellTest, ListsRaisesAndActivatesWindowsOfRealClients) {
    XSession session(GetParam());
    PollEventLoop loop;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);

    session.startClient(kTargetClient);
    ShellWindow target = 0;
    ASSERT_TRUE(waitFor([&] { return (target = windowOf(*shell, kTargetClient)) != 0; }));
    session.startClient(kOtherClient);
    ShellWindow other = 0;
    ASSERT_TRUE(waitFor([&] { return (other = windowOf(*shell, kOtherClient)) != 0; }));
    // A window manager is expected to activate the newly mapped window by itself. Without one
    // nobody does, so the test has to activate it to reach the same starting point.
    if (GetParam() != WindowManager::Absent)
        ASSERT_TRUE(waitFor([&] { return shell->activeWindow() == other; }));
    else
        ASSERT_EQ(activate(*shell, loop, other), true);

    // The later window lies above the earlier one, and lists first. A window manager may
    // activate a window before its stacking list names it, so wait for the list itself.
    std::vector<TopLevelWindow> windows;
    // The lambda stores each list it reads, so the checks below look at the very snapshot that
    // ended the wait, or at the last one if it timed out.
    EXPECT_TRUE(waitFor([&] {
        windows = shell->topLevelWindows();
        return windows.size() >= 2 && windows[0].window == other;
    }));
    // Stops the test before the indexing below could run past a short list.
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[0].window, other);
    EXPECT_EQ(windows[1].window, target);

    EXPECT_EQ(activate(*shell, loop, target), true);
    EXPECT_TRUE(waitFor([&] { return shell->activeWindow() == target; }));
    // FIXME: Fluxbox 1.3 keeps _NET_CLIENT_LIST_STACKING in mapping order, so the list does not
    // show the raise there; ordering by the frames among the root's children would.
    if (GetParam() != WindowManager::Fluxbox) {
        EXPECT_TRUE(waitFor([&] {
            const std::vector<TopLevelWindow> list = shell->topLevelWindows();
            return !list.empty() && list.front().window == target;
        }));
    }

    // Placement differs between window managers, so only a range is checked: x from 0 to 1023 and
    // y from 0 to 767. An id without a window must give no origin at all.
    auto origin = shell->clientOrigin(target);
    ASSERT_TRUE(origin);
    EXPECT_GE(origin->x, 0);
    EXPECT_LT(origin->x, 1024);
    EXPECT_GE(origin->y, 0);
    EXPECT_LT(origin->y, 768);
    EXPECT_FALSE(shell->clientOrigin(0x7ffffff));
}

TEST_P(X11ShellTest, StartedProgramsRunOnTheDisplay) {
    XSession session(GetParam());
    PollEventLoop loop;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);

    // The command carries an argument, yet the window must still be found under the bare program
    // path.
    EXPECT_TRUE(startSucceeded(shell->startCommand(kTargetClient + " started", std::string())));
    EXPECT_TRUE(waitFor([&] { return windowOf(*shell, kTargetClient) != 0; }));
    // Only children of the test process are counted, so this also shows that the started program
    // ended up as its child, and that it was started just once.
    EXPECT_EQ(session.processesOf(kTargetClient).size(), 1u);
    EXPECT_EQ(shell->startCommand(kTargetClient + ".missing", std::string()), kStartFileNotFound);
}

// The recorder's shell hook and the form's window list must name the same windows, with or
// without a window manager, though each port keeps a connection of its own.
TEST_P(X11ShellTest, TheInputPortHearsOfTheWindowsTheShellLists) {
    XSession session(GetParam());
    PollEventLoop loop;
    SystemClock clock;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);
    auto port = x11::openX11InputPort(loop, clock, session.display().c_str());
    ASSERT_TRUE(port);
    std::vector<std::pair<int, ShellWindow>> heard;
    // Records every code together with its window, so that reports about other windows cannot be
    // mistaken for the target's.
    port->installShellHook([&](int code, WParam window, LParam) -> LResult {
        heard.emplace_back(code, window);
        return 0;
    });

    pid_t client = session.startClient(kTargetClient);
    ShellWindow target = 0;
    ASSERT_TRUE(waitFor([&] { return (target = windowOf(*shell, kTargetClient)) != 0; }));
    // Reads target by reference, so it counts for the window found above. The pair must match in
    // both parts: a creation report for another window does not count.
    auto timesHeard = [&](int code) {
        return std::count(heard.begin(), heard.end(), std::make_pair(code, target));
    };
    // The hook runs from the loop, so the wait is given a step that turns it; polling the shell
    // alone would not deliver the port's events.
    ASSERT_TRUE(
        waitUntil([&] { return timesHeard(HSHELL_WINDOWCREATED) > 0; }, [&] { loop.processEvents(10); }));
    kill(client, SIGTERM);
    ASSERT_TRUE(
        waitUntil([&] { return timesHeard(HSHELL_WINDOWDESTROYED) > 0; }, [&] { loop.processEvents(10); }));
    // The waits above end at the first report and would let a duplicate pass; these counts demand
    // exactly one of each.
    EXPECT_EQ(timesHeard(HSHELL_WINDOWCREATED), 1);
    EXPECT_EQ(timesHeard(HSHELL_WINDOWDESTROYED), 1);
}

// Every TEST_P above runs once for each of the four settings, and the setting's name becomes the
// suffix of the test name.
INSTANTIATE_TEST_SUITE_P(WindowManagers, X11ShellTest,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Fluxbox,
                                           WindowManager::Icewm, WindowManager::Absent),
                         [](const auto& info) { return std::string(windowManagerName(info.param)); });

TEST(X11ShellSession, MinimizedWindowComesBackActive) {
    XSession session(WindowManager::Openbox);
    PollEventLoop loop;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);
    session.startClient(kTargetClient);
    ShellWindow target = 0;
    ASSERT_TRUE(waitFor([&] { return (target = windowOf(*shell, kTargetClient)) != 0; }));
    // The window must have been shown first. Otherwise the wait for it to become hidden below
    // could succeed before it was ever mapped.
    ASSERT_TRUE(waitFor([&] { return isViewable(session.display(), target); }));

    // openbox ignores the request while it is still taking the window in, so ask until it acts;
    // that has taken it over 10 s on a busy machine.
    ASSERT_TRUE(waitFor(
        [&] {
            // Each poll sends the request afresh. The check right after it may still see the old
            // state, in which case a later poll notices the change.
            minimize(session.display(), target);
            return !isViewable(session.display(), target);
        },
        std::chrono::seconds(40)));
    EXPECT_EQ(windowOf(*shell, kTargetClient), target) << "a minimised window still counts as visible";

    EXPECT_EQ(activate(*shell, loop, target), true);
    EXPECT_TRUE(waitFor([&] { return shell->activeWindow() == target; }));
    EXPECT_TRUE(waitFor([&] { return isViewable(session.display(), target); }));
}

TEST(X11ShellSession, TheLoopRunsOnWhileTheWindowManagerDoesNotActivate) {
    XSession session(WindowManager::Openbox);
    PollEventLoop loop;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);
    session.startClient(kTargetClient);
    ShellWindow target = 0;
    ASSERT_TRUE(waitFor([&] { return (target = windowOf(*shell, kTargetClient)) != 0; }));
    ASSERT_TRUE(waitFor([&] { return shell->activeWindow() == target; }));

    // No window manager activates a window that does not exist; the wait gives up, and the
    // loop's timers keep firing meanwhile instead of waiting behind it.
    int ticks = 0;
    // Fires every 10 ms, so the 20 ticks demanded below stand for at least about 200 ms in which
    // the loop kept serving timers.
    EventLoop::TimerId timer = loop.startTimer(10, TimerMode::Repeating, [&] { ++ticks; });
    std::optional<bool> result;
    shell->bringForward(0x7ffffff, [&](bool activated) { result = activated; });
    EXPECT_FALSE(result.has_value()) << "bringForward returns before the window manager answers";
    EXPECT_TRUE(waitFor([&] {
        loop.processEvents(10);
        return result.has_value();
    }));
    loop.stopTimer(timer);
    EXPECT_EQ(result, false);
    EXPECT_GE(ticks, 20) << "the clock went on during the wait";
    // The failed request must not have taken the activation away from the window that had it.
    EXPECT_EQ(shell->activeWindow(), target);

    // A newer request ends the pending one.
    std::vector<bool> answers;
    // The first request can only fail, and the second one ends it early. The order of the answers
    // matters: false for the replaced request comes first, then true for the target.
    shell->bringForward(0x7ffffff, [&](bool activated) { answers.push_back(activated); });
    shell->bringForward(target, [&](bool activated) { answers.push_back(activated); });
    EXPECT_TRUE(waitFor([&] {
        loop.processEvents(10);
        return answers.size() == 2;
    }));
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST(X11ShellSession, AProgramUpdatedWhileItRunsKeepsItsFile) {
    XSession session(WindowManager::Absent);
    PollEventLoop loop;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);
    // The process id in the name keeps test runs in the same temporary directory apart.
    std::string program = ::testing::TempDir() + "tarvex-updated-" + std::to_string(getpid());
    std::filesystem::copy_file(kTargetClient, program);
    session.startClient(program);
    ASSERT_TRUE(waitFor([&] { return windowOf(*shell, program) != 0; }));

    // A package update puts a new file in its place.
    std::filesystem::remove(program);
    std::filesystem::copy_file(kOtherClient, program);
    // The window must still be found under the path the program was started from, both while
    // another file stands there and, after the next removal, while nothing does.
    EXPECT_NE(windowOf(*shell, program), 0u);
    std::filesystem::remove(program);
    EXPECT_NE(windowOf(*shell, program), 0u);
}

TEST(X11ShellSession, EndsTheSessionThroughTheConfiguredCommand) {
    XSession session(WindowManager::Absent);
    PollEventLoop loop;
    ASSERT_TRUE(session.ready());
    auto shell = X11Shell::connect(loop, session.display().c_str());
    ASSERT_TRUE(shell);
    std::string file = ::testing::TempDir() + "tarvex-session-" + std::to_string(getpid());
    // The command only redirects echo into the file, so the word read back below can only have
    // come from an argument that endSession added. With Reboot the shell ends up running an echo
    // of "reboot".
    setenv("TARVEX_SESSION_COMMAND", ("echo >>" + file).c_str(), 1);
    EXPECT_TRUE(shell->endSession(SessionEnd::Reboot));
    std::string word;
    // The command may still be running when endSession returns. A missing or empty file makes
    // getline fail, and the wait tries again.
    EXPECT_TRUE(waitFor([&] {
        std::ifstream in(file);
        return static_cast<bool>(std::getline(in, word));
    }));
    EXPECT_EQ(word, "reboot");
    // The variable belongs to the whole process and would otherwise reach later tests.
    unsetenv("TARVEX_SESSION_COMMAND");
    std::remove(file.c_str());
}

} // namespace

} // namespace tarv::test
