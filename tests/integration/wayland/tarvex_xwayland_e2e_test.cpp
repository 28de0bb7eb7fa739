// The real tarvex on sway with its Xwayland: before the session's first Record the macro manager
// says that only X programs are seen; keys typed into an X program are recorded through
// Xwayland, and Play types them into it again through the compositor's virtual keyboard.
#include "platform/core/files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/sway_session.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <linux/input-event-codes.h>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

// The form's caption, which the boxes carry too.
constexpr const char* kAppTitle = "Tarvex Plus For Windows 1.05";
constexpr const char* kManager = "Tarvex Macro Recorder";

std::string readText(const fs::path& path) {
    Result<std::string> text = files::readFile(path.string());
    return text ? *text : "";
}

// Keys from a program's own virtual keyboard, as the dialogs are driven.
bool keys(const std::string& arguments) {
    return run("wtype " + arguments);
}

TEST(TarvexOnXwayland, RecordsAnXProgramAndPlaysIntoItThroughTheCompositor) {
    ScratchDirectory scratch;
    const fs::path base = scratch.path();
    ASSERT_FALSE(base.empty());
    prepareTarvexHome(base, DataDirectory::Private);
    SwayOptions options;
    options.xwayland = true;
    SwaySession sway(options);
    ASSERT_TRUE(sway.ready()) << sway.why();
    ASSERT_FALSE(sway.xDisplay().empty());

    const fs::path typed = base / "typed.txt";
    sway.startClient(TARVEX_TYPING_CLIENT, {typed.string(), "Typing Client"});
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Typing Client"; })) << sway.clientOutput();
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    const pid_t tarvex = sway.startClient(TARVEX_PROGRAM);
    ASSERT_GT(tarvex, 0);
    ASSERT_TRUE(waitFor([&] { return sway.windowsWithAppId("tarvex") == 1; }, std::chrono::seconds(20)));
    ASSERT_NE(sway.message("'[app_id=\"tarvex\"] focus'"), "");
    ASSERT_TRUE(waitFor([&] { return sway.focusedAppId() == "tarvex"; }));

    // The manager opens for an event with a title and a command; the first Record of the
    // session says what a recording sees here.
    ASSERT_TRUE(keys("'Record test' -k Tab true -M alt m -m alt"));
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == kManager; })) << sway.focusedTitle();
    ASSERT_TRUE(keys("First -M alt r -m alt"));
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == kAppTitle; }))
        << "a box: " << sway.focusedTitle();
    EXPECT_EQ(sway.windowsNamed(kAppTitle), 2) << "the box over the form";
    // Its one button goes on to the recording: the box that says nothing can be recorded
    // would leave the manager up.
    ASSERT_TRUE(keys("-k Return"));

    // The manager and the form step aside for End Recording; the X program has the keyboard.
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed("End Recording") == 1; })) << sway.clientOutput();
    EXPECT_EQ(sway.windowsNamed(kManager), 0);
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Typing Client"; })) << sway.focusedTitle();
    ASSERT_TRUE(sway.typeText("hi there"));
    EXPECT_TRUE(waitFor([&] { return readText(typed) == "hi there"; })) << readText(typed);
    // Ctrl+Break, typed into the X program, ends the recording.
    ASSERT_TRUE(sway.pressKeys({KEY_LEFTCTRL, KEY_PAUSE}));
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed(kManager) == 1; })) << sway.clientOutput();
    EXPECT_TRUE(waitFor([&] { return sway.windowsNamed("End Recording") == 0; }));

    // Play: the recorded keys go into the X program through the compositor's virtual keyboard.
    ASSERT_NE(sway.message("'[title=\"" + std::string(kManager) + "\"] focus'"), "");
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == kManager; }));
    ASSERT_TRUE(keys("-M alt p -m alt"));
    EXPECT_TRUE(waitFor([&] { return readText(typed) == "hi therehi there"; }))
        << readText(typed) << "\ntarvex said: " << sway.clientOutput();
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed(kManager) == 1; })) << "the manager comes back";

    // The second Record of the session opens End Recording at once: no box waits for an answer.
    ASSERT_NE(sway.message("'[title=\"" + std::string(kManager) + "\"] focus'"), "");
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == kManager; }));
    // The name box by its label's letter, its text chosen whole for the new name.
    ASSERT_TRUE(keys("-M alt m -m alt Second"));
    ASSERT_TRUE(keys("-M alt r -m alt"));
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed("End Recording") == 1; })) << sway.focusedTitle();
    EXPECT_EQ(sway.windowsNamed(kAppTitle), 0) << "neither a box nor the form";
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Typing Client"; })) << sway.focusedTitle();
    ASSERT_TRUE(sway.pressKeys({KEY_LEFTCTRL, KEY_PAUSE}));
    EXPECT_TRUE(waitFor([&] { return sway.windowsNamed(kManager) == 1; }));
    EXPECT_EQ(readText(typed), "hi therehi there");

    kill(tarvex, SIGTERM);
}

} // namespace
} // namespace tarv::test
