// The program under a window manager as a desktop user meets it: the title bar's close and
// Alt+F4, the window manager's offers for fixed-size windows, the calendar's keys, the help.
#include "platform/core/files.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace tarv::test {
namespace fs = std::filesystem;

namespace {

// The box that asks Exit's question carries this caption too, so two visible windows of it mean
// that the question is open.
constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";

bool xdotool(const std::string& arguments) {
    return run("xdotool " + arguments);
}

// Waits up to 20 seconds for exactly this many visible windows of the caption; a count of 0 waits
// for the last one to close.
bool shows(const std::string& caption, std::size_t count = 1) {
    return waitFor([&] { return visibleWindows(caption).size() == count; }, std::chrono::seconds(20));
}

// A successful waitpid also reaps the child, so this can be true only once for a pid. How the
// program ended is not looked at.
bool exited(pid_t pid) {
    return waitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::seconds(10));
}

// What the window manager offers for the window, and the size range the window asks for.
std::string allowedActions(const std::string& window) {
    return capture("xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS");
}
// Compares the text after the two labels up to the end of their lines, such as "400 by 300" with
// "400 by 300". A missing label gives an empty text, and the first test keeps two missing labels
// from passing as equal.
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
    // Declared before m_base, which is initialised from its path: members are initialised in the
    // order of their declaration.
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

} // namespace

// One session carried from step to step: the window manager's offers for both windows, the
// calendar cancelled and then used by keys, the saved event read back from the data file, and last
// the question on closing the form. Later steps rely on the windows the earlier ones left open or
// closed.
TEST_F(Desktop, TheCloseAsksOnTheFormAndCancelsTheCalendarWhoseKeysChooseTheDay) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(shows(kFormCaption));
    const std::string form = firstVisibleWindow(kFormCaption);
    // The keys sent later name no window and go to the one with the focus, so --sync waits until
    // the form is active.
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));

    // The form is examined first. The second pass opens the calendar from it and leaves it open
    // for the Alt+F4 after the loop.
    for (const char* caption : {kFormCaption, "Calendar"}) {
        SCOPED_TRACE(caption);
        if (std::string(caption) == "Calendar") {
            ASSERT_TRUE(xdotool("key alt+a"));
            ASSERT_TRUE(shows("Calendar"));
        }
        const std::string window = firstVisibleWindow(caption);
        const std::string actions = allowedActions(window);
        EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
        // The names of the horizontal and vertical maximize actions begin with this text too, so
        // neither of them may be offered either.
        EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
        EXPECT_TRUE(fixedSize(window)) << capture("xprop -id " + window + " WM_NORMAL_HINTS");
    }
    ASSERT_TRUE(xdotool("key alt+F4"));
    EXPECT_TRUE(shows("Calendar", 0)) << "the close is the calendar's Cancel";

    // The calendar's keys choose the day: from the 1st, a month on (always in the future), two
    // right and a week down is the 10th.
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));
    ASSERT_TRUE(xdotool("key alt+a"));
    ASSERT_TRUE(shows("Calendar"));
    ASSERT_TRUE(xdotool("windowactivate --sync " + firstVisibleWindow("Calendar")));
    // "Next" is the X name of the Page Down key. The day goes 1, 2, 3 with the two Rights and to
    // 10 with Down; Return accepts it and closes the calendar.
    ASSERT_TRUE(xdotool("key --delay 30 Next Right Right Down Return"));
    ASSERT_TRUE(shows("Calendar", 0));
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));
    ASSERT_TRUE(xdotool("key alt+e"));
    ASSERT_TRUE(xdotool("type --delay 20 'Dated'"));
    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(xdotool("type --delay 20 'true'"));
    ASSERT_TRUE(xdotool("key Return")) << "Save Event, the default button";
    const fs::path events = m_base / "data" / "tarvex.bin";
    ASSERT_TRUE(waitFor([&] { return fs::exists(events); })) << "Save Event saves";
    const std::string bytes = readText(events.string());
    Result<EventLists> saved =
        readEventStream(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    ASSERT_EQ(saved->events.size(), 1u);
    const std::time_t start = saved->events[0]->m_time.GetStartTime();
    std::tm fields{};
    localtime_r(&start, &fields);
    EXPECT_EQ(fields.tm_mday, 10);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    // tm_mon counts from 0, so in December (11 + 1) % 12 gives 0, January.
    EXPECT_EQ(fields.tm_mon, (today.tm_mon + 1) % 12);

    // On the form, the close is Exit: it asks, and No keeps the program.
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));
    ASSERT_TRUE(xdotool("key alt+F4"));
    ASSERT_TRUE(shows(kFormCaption, 2)) << "the close asks Exit's question";
    ASSERT_TRUE(xdotool("key alt+n"));
    ASSERT_TRUE(shows(kFormCaption, 1));
    // With WNOHANG, 0 means that the child exists and has not ended.
    EXPECT_EQ(waitpid(tarvex, nullptr, WNOHANG), 0) << "No keeps the program";
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));
    ASSERT_TRUE(xdotool("key alt+F4"));
    ASSERT_TRUE(shows(kFormCaption, 2));
    ASSERT_TRUE(xdotool("key alt+y"));
    EXPECT_TRUE(exited(tarvex)) << "Yes ends it";
}

TEST_F(Desktop, HelpOpensInTheProgramsOwnWindowAndEscapeClosesIt) {
    // An xdg-open that would start a terminal program, as it does for HTML without a browser.
    const fs::path bin = m_base / "bin";
    const fs::path opened = m_base / "xdg-open-ran";
    fs::create_directory(bin);
    {
        // The block closes the stream before the script is used: its text is then written out, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\ntouch '" << opened.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string because the setenv that follows may invalidate the pointer getenv
    // returned; the copy also restores PATH once the program is started.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    unsetenv("BROWSER");
    unsetenv("TARVEX_HELP");
    // Started from a desktop without XDG_RUNTIME_DIR too, which the program handles itself.
    unsetenv("XDG_RUNTIME_DIR");
    const fs::path said = m_base / "stderr";

    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    // After -c, the shell takes the program as $0 and the file as $1. exec replaces the shell with
    // the program in the same process, so the pid is the one exited() must wait for.
    pid_t tarvex =
        session.startClient("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", TARVEX_PROGRAM, said.string()});
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(shows(kFormCaption));
    const std::string form = firstVisibleWindow(kFormCaption);
    ASSERT_TRUE(xdotool("windowactivate --sync " + form));
    ASSERT_TRUE(xdotool("key alt+h"));
    ASSERT_TRUE(shows("Tarvex Plus Help: Contents")) << "the program's own help window";
    // Looked for only once the help window is up, when the program has already chosen how to show
    // its help.
    EXPECT_FALSE(fs::exists(opened)) << "xdg-open was not asked";
    ASSERT_TRUE(xdotool("windowactivate --sync " + firstVisibleWindow("Tarvex Plus Help: Contents")));
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(shows("Tarvex Plus Help: Contents", 0)) << "Escape closes it";

    ASSERT_TRUE(xdotool("windowactivate --sync " + form));
    ASSERT_TRUE(xdotool("key alt+x"));
    ASSERT_TRUE(shows(kFormCaption, 2));
    ASSERT_TRUE(xdotool("key alt+y"));
    EXPECT_TRUE(exited(tarvex));
    // Read after the program has ended, so nothing more can be added to the file by it.
    EXPECT_EQ(readText(said).find("XDG_RUNTIME_DIR"), std::string::npos) << readText(said);
}

} // namespace tarv::test
