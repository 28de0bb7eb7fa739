// The installer as a user meets it: the real setup with its Qt dialogs on a display with a
// window manager and a session bus, driven by keys through the X server, from the
// distribution the build lays out.
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace tarv::test {

namespace {

namespace fs = std::filesystem;

const std::string kDistribution = TARVEX_DISTRIBUTION_DIR;

// Waits for the number of visible windows with the caption, then activates the newest.
std::string windowWhen(const std::string& caption, std::size_t count) {
    if (!waitFor([&] { return visibleWindows(caption).size() == count; }, std::chrono::seconds(20)))
        return std::string();
    std::string window = visibleWindows(caption).back();
    run("xdotool windowactivate --sync " + window + " 2>/dev/null");
    return window;
}

bool type(const std::string& text) {
    return run("xdotool type --delay 20 '" + text + "'");
}

bool key(const std::string& keys) {
    return run("xdotool key --delay 50 " + keys);
}

TEST(SetupSession, InstallsThroughTheDialogsWithTheKeyboard) {
    tarv::test::ScratchDirectory scratch;
    for (const char* directory : {"home", "data", "config", "tarvex", "run"})
        fs::create_directories(scratch.file(directory));
    setenv("HOME", scratch.file("home").c_str(), 1);
    setenv("XDG_DATA_HOME", scratch.file("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch.file("config").c_str(), 1);
    setenv("TARVEX_DATA_DIR", scratch.file("tarvex").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", scratch.file("run").c_str(), 1);
    fs::permissions(scratch.file("run"), fs::perms::owner_all);
    XSession session(tarv::test::WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    // The session gives its clients a home of its own; setup gets the test's.
    auto startSetup = [&] {
        return session.startClient("/usr/bin/env", {"HOME=" + scratch.file("home"),
                                                    "XDG_CONFIG_HOME=" + scratch.file("config"),
                                                    kDistribution + "/disk1/setup"});
    };
    auto exitStatus = [](pid_t process) {
        int status = -1;
        if (!waitFor([&] { return waitpid(process, &status, WNOHANG) == process; }))
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    // Cancelled at the welcome dialog: nothing installed, and the exit status says so.
    pid_t cancelled = startSetup();
    ASSERT_FALSE(windowWhen("Tarvex Plus", 1).empty()) << "the welcome dialog shows";
    ASSERT_TRUE(key("Escape"));
    EXPECT_EQ(exitStatus(cancelled), 1) << "a cancelled setup has not installed";
    ASSERT_TRUE(waitFor([&] { return visibleWindows("Tarvex Plus").empty(); }));

    pid_t setup = startSetup();

    // Welcome: name, then the password two fields on; the directory keeps DefDir (~/tarvex).
    std::string welcome = windowWhen("Tarvex Plus", 1);
    ASSERT_FALSE(welcome.empty()) << "the welcome dialog shows";
    ASSERT_TRUE(key("alt+n"));
    ASSERT_TRUE(type("Ada"));
    ASSERT_TRUE(key("Tab Tab"));
    ASSERT_TRUE(type("pw42"));
    ASSERT_TRUE(key("Return"));
    // The password confirmation; OK goes on.
    ASSERT_FALSE(windowWhen("Tarvex Plus For Windows", 1).empty()) << "the password is confirmed";
    ASSERT_TRUE(key("Return"));

    // The progress dialog stays while the insert-disk dialog asks for disk 2.
    std::string insertDisk = windowWhen("Tarvex Plus", 2);
    ASSERT_FALSE(insertDisk.empty()) << "the insert-disk dialog shows over the progress dialog";
    ASSERT_TRUE(key("ctrl+a"));
    ASSERT_TRUE(type(kDistribution + "/disk2"));
    ASSERT_TRUE(key("Return"));

    // 1009 in a box captioned "Setup"; OK ends the program.
    ASSERT_FALSE(windowWhen("Setup", 1).empty()) << "the final message shows";
    ASSERT_TRUE(key("Return"));
    EXPECT_EQ(exitStatus(setup), 0) << "setup ends after its message";

    std::string destination = scratch.file("home/tarvex");
    EXPECT_TRUE(fs::exists(destination + "/bin/tarvex"));
    EXPECT_TRUE(fs::exists(destination + "/share/tarvex/help/index.html"));
    EXPECT_TRUE(fs::exists(scratch.file("tarvex/tarvex.ud1")));
    EXPECT_TRUE(fs::exists(scratch.file("data/applications/tarvex-tarvex-plus-tarvex-plus.desktop")));
    EXPECT_TRUE(fs::exists(scratch.file("config/autostart/tarvex-tarvex-plus.desktop")));
}

} // namespace

} // namespace tarv::test
