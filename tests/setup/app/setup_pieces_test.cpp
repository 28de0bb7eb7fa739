// The dialogs' placement and texts, the meter control and the command line.
#include "setup/app/setup_command_line.h"
#include "setup/app/setup_dialogs.h"
#include "setup/app/setup_lock.h"
#include "setup/meter/meter.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarv::test {

using namespace tarv::setup;
namespace {

// The leftover width is halved and the leftover height divided by three, in whole pixels, and each
// is added to the screen's origin. The third row gives x = 100 + (800 - 200) / 2 = 400 and y = 50
// + (600 - 100) / 3 = 216. In the last row the leftover width is -101, which gives -50 and not
// -51.
TEST(Placement, CentredAcrossAThirdDown) {
    const struct {
        ui::Rect screen;
        int width, height;
        int x, y;
    } cases[] = {
        {{0, 0, 1024, 768}, 400, 300, 312, 156},
        {{0, 0, 1025, 769}, 400, 300, 312, 156}, // an odd pixel is dropped
        {{100, 50, 800, 600}, 200, 100, 400, 216},
        {{0, 0, 300, 200}, 401, 305, -50, -35}, // larger than the screen: rounds toward zero
    };
    for (const auto& c : cases) {
        // The position 7, 9 that goes in must leave no trace in the result; only the dialog's size
        // is carried over.
        ui::Rect placed = dialogPlacement({7, 9, c.width, c.height}, c.screen);
        EXPECT_EQ(placed, (ui::Rect{c.x, c.y, c.width, c.height})) << c.x << "," << c.y;
    }
}

// The limit counts bytes. C3 A9 is one character in UTF-8, so a limit of 3 falls inside it and the
// whole character goes, leaving two bytes; a limit of 4 just holds it.
TEST(CutText, NeverThroughACharacter) {
    EXPECT_EQ(cutText("abcdef", 4), "abcd");
    EXPECT_EQ(cutText("abc", 4), "abc");
    EXPECT_EQ(cutText("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(cutText("ab\xC3\xA9", 4), "ab\xC3\xA9");
}

TEST(Meter, RangePositionAndPercent) {
    meter::MeterControl control;
    EXPECT_EQ(control.percent(), 0);
    // A position sent before the range is kept, as MTM_GETPOS shows below, but it gives no
    // percentage while there is nothing to divide by.
    control.handleMessage(meter::MTM_SETPOS, 5, 0);
    EXPECT_EQ(control.percent(), 0) << "no range yet";
    control.handleMessage(meter::MTM_SETRANGE, 8, 0);
    EXPECT_EQ(control.handleMessage(meter::MTM_GETRANGE, 0, 0), 8);
    EXPECT_EQ(control.handleMessage(meter::MTM_GETPOS, 0, 0), 5);
    // 5 * 100 / 8 is 62.5; the fraction is dropped.
    EXPECT_EQ(control.percent(), 62);
    EXPECT_EQ(control.accessibleText(), "62%");
    control.handleMessage(meter::MTM_SETPOS, 9, 0);
    EXPECT_EQ(control.percent(), 100) << "past the range counts as done";
    EXPECT_EQ(control.handleMessage(WM_USER + 9, 1, 0), 0);
}

// The result tells a first registration (1) from a repeated one (0), and one unregistering is
// enough to undo both calls.
TEST(Meter, RegistersItsClassOnce) {
    ui::ControlClasses classes;
    EXPECT_EQ(METERREGISTER(&classes), 1);
    EXPECT_EQ(METERREGISTER(&classes), 0);
    EXPECT_TRUE(classes.create("meter"));
    METERUNREGISTER(&classes);
    EXPECT_FALSE(classes.isRegistered("meter"));
    EXPECT_FALSE(classes.create("meter"));
}

TEST(SetupCommandLine, Modes) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        SetupMode mode;
        bool msg, debug;
    };
    // The switches -msg and -debug are looked for inside the arguments, so "x-debugy" turns debug
    // on, while a dashed argument that holds neither and is no known option fails the whole line.
    // Where ok is false the columns after it are not compared.
    const Case cases[] = {
        {{}, true, SetupMode::Dialogs, false, false},
        {{"-msg"}, true, SetupMode::Dialogs, true, false},
        {{"x-debugy", "-msgs"}, true, SetupMode::Dialogs, true, true}, // anywhere in the line
        {{"-MSG"}, false, SetupMode::Dialogs, false, false},           // case matters: no switch
        {{"--unatended", "/d"}, false, SetupMode::Dialogs, false, false}, // a mistyped option
        {{"-h"}, false, SetupMode::Dialogs, false, false},
        {{"-msg", "--bogus"}, false, SetupMode::Dialogs, false, false},
        {{"-debug", "destination"}, true, SetupMode::Dialogs, false, true}, // no option, no switch
        {{"--unattended", "/d"}, true, SetupMode::Unattended, false, false},
        {{"--unattended", "/d", "-msg"}, true, SetupMode::Unattended, true, false},
        {{"--unattended"}, false, SetupMode::Dialogs, false, false},
        {{"--unattended", "/d", "--group"}, false, SetupMode::Dialogs, false, false},
        {{"--unattended", "/d", "--bogus"}, false, SetupMode::Dialogs, false, false},
        {{"--uninstall", "/d"}, true, SetupMode::Uninstall, false, false},
        {{"--uninstall", "/d", "--startup"}, false, SetupMode::Dialogs, false, false},
        {{"--uninstall", "/d", "--unattended", "/e"}, false, SetupMode::Dialogs, false, false},
        {{"--help"}, true, SetupMode::Help, false, false},
        {{"--version"}, true, SetupMode::Version, false, false},
    };
    for (const Case& c : cases) {
        Result<SetupCommandLine> line = parseSetupCommandLine(c.arguments);
        std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
        // This has to be an ASSERT: a row that parses when it should fail, or the reverse, makes
        // the comparisons below meaningless.
        ASSERT_EQ(line.ok(), c.ok) << name << (line ? "" : ": " + line.error().message);
        if (!line)
            continue;
        EXPECT_EQ(line->mode, c.mode) << name;
        EXPECT_EQ(line->showMissingSource, c.msg) << name;
        EXPECT_EQ(line->debugSource, c.debug) << name;
    }
    // A repeated --disk adds to the list in the order given, and the destination keeps its "~" as
    // typed.
    Result<SetupCommandLine> full =
        parseSetupCommandLine({"--unattended", "~/t", "--group", "G", "--startup", "--password-file", "/p",
                               "--disk", "a", "--disk", "b"});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->destination, "~/t");
    EXPECT_EQ(full->group, "G");
    EXPECT_TRUE(full->startup);
    EXPECT_EQ(full->passwordFile, "/p");
    EXPECT_EQ(full->disks, (std::vector<std::string>{"a", "b"}));
}

// A shared temporary directory would let another user hold the lock and keep setup from ever
// starting: without a runtime directory the lock lives in the user's own data directory.
TEST(SetupLock, LivesInTheRuntimeDirectoryElseTheDataDirectory) {
    tarv::test::ScratchDirectory scratch;
    setenv("TARVEX_DATA_DIR", scratch.file("data").c_str(), 1);
    setenv("TMPDIR", scratch.file("tmp").c_str(), 1);
    // An empty XDG_RUNTIME_DIR counts as unset. TMPDIR is set above so that a lock placed there
    // would show up as a wrong path.
    const struct {
        const char* runtime;
        std::string lock;
    } cases[] = {
        {"/run/user/1000", "/run/user/1000/tarvex-setup.lock"},
        {"", scratch.file("data/tarvex-setup.lock")},
        {nullptr, scratch.file("data/tarvex-setup.lock")},
    };
    for (const auto& c : cases) {
        if (c.runtime)
            setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(SetupLock::defaultPath(), c.lock) << (c.runtime ? c.runtime : "(unset)");
    }
    // The last row left XDG_RUNTIME_DIR unset, so both locks lie in the scratch data directory and
    // not in a real runtime directory. The second object is refused although it belongs to the
    // same process.
    SetupLock first(SetupLock::defaultPath());
    SetupLock second(SetupLock::defaultPath());
    EXPECT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    unsetenv("TARVEX_DATA_DIR");
    unsetenv("TMPDIR");
}

} // namespace
} // namespace tarv::test
