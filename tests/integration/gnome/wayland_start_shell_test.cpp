// Where nothing lists windows (here mutter without GNOME Shell): a start hands the program an
// activation token of the compositor, with which the program's window may take the keyboard.
#include "platform/core/poll_event_loop.h"
#include "platform/shell/command_start.h"
#include "platform/shell/wayland/activation_token.h"
#include "platform/shell/wayland/wayland_start_shell.h"
#include "tests/support/gnome_session.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarv::test {
namespace {

// The last matching line wins: a log of "focus" then "unfocus" gives false, and an empty log gives
// false too. Whole lines are compared, so "unfocus" is not mistaken for "focus" and other lines
// change nothing.
bool hasKeyboard(const std::string& log) {
    bool focused = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line == "focus" || line == "unfocus")
            focused = line == "focus";
    }
    return focused;
}

TEST(ActivationToken, GoesBeforeTheCommandAsAnAssignmentThatTheProgramCheckSkips) {
    const struct {
        const char* token;
        const char* expected;
    } cases[] = {
        {"", "/bin/true -x"},
        {"mutter-1234_abc", "XDG_ACTIVATION_TOKEN=mutter-1234_abc /bin/true -x"},
        {"a b", "/bin/true -x"},
        {"a'b", "/bin/true -x"},
        {"$(reboot)", "/bin/true -x"},
    };
    // A token that is empty or holds a space, a quote or shell syntax is left out whole, not
    // quoted or shortened, and the command then comes back unchanged. Only the plain token of the
    // second case is put in front of it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const std::string line = withActivationToken("/bin/true -x", c.token);
        EXPECT_EQ(line, c.expected);
        // For the second case a result of 0 means the check looked past the assignment and judged
        // /bin/true as the program.
        EXPECT_EQ(commandLineProblem(line, ""), 0);
    }
}

TEST(WaylandStartShell, AStartedProgramIsHandedAnActivationTokenAndNothingIsFound) {
    GnomeSession mutter(GnomeCompositor::Mutter);
    ASSERT_TRUE(mutter.ready()) << mutter.why();
    ScratchDirectory scratch;
    PollEventLoop loop;
    WaylandStartShell shell(loop, "GNOME");
    const std::string second = scratch.file("client.log");
    // Starts at -1 so that the 0 expected below can only have been written by startCommand.
    ProcessId started = -1;
    EXPECT_TRUE(startSucceeded(shell.startCommand(
        std::string(TARVEX_WAYLAND_TEXT_CLIENT) + " " + second + " tarvex-started", "", &started)));
    EXPECT_EQ(started, 0) << "no window of it could be found";
    // The focus is waited for before the log is read for good, so the token line, which has to be
    // the first, is already there.
    EXPECT_TRUE(waitFor([&] { return hasKeyboard(readText(second)); })) << readText(second);
    const std::string log = readText(second);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    ASSERT_EQ(log.rfind("activation-token ", 0), 0u) << log;
    // The prefix with its space is 17 characters long. A newline at 17 would mean an empty token,
    // so it has to come later.
    EXPECT_GT(log.find('\n'), std::string("activation-token ").size()) << "a token, not an empty word";
    EXPECT_TRUE(shell.topLevelWindows().empty());
    EXPECT_FALSE(shell.clientOrigin(0).has_value());
}

} // namespace
} // namespace tarv::test
