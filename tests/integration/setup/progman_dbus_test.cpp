// The installer and the progman server on a private session bus: the real setup program,
// unattended, from the distribution the build lays out.
#include "tests/integration/dde/child_process.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarv::test {

namespace {

namespace fs = std::filesystem;

// Holds disk1 with the setup program and disk2, which the tests name with --disk. The second test
// edits SETUP.INF, so it works on a copy and leaves this tree as the build made it.
const std::string kDistribution = TARVEX_DISTRIBUTION_DIR;

// Gives each test its own scratch tree and points the environment at it, then runs the real setup
// as a child process. The tests judge it by exit code, output and the files left behind.
class ProgmanSession : public ::testing::Test {
  protected:
    // The directories exist before setup runs. The last argument of setenv replaces a value
    // already set, so the desktop's own data and config directories are not used. The variables
    // stay set after a test, and the next fixture overwrites all five.
    ProgmanSession() {
        for (const char* directory : {"data", "config", "tarvex", "runtime", "home"})
            fs::create_directories(scratch.file(directory));
        setenv("XDG_DATA_HOME", scratch.file("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", scratch.file("config").c_str(), 1);
        setenv("TARVEX_DATA_DIR", scratch.file("tarvex").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", scratch.file("runtime").c_str(), 1);
        setenv("HOME", scratch.file("home").c_str(), 1);
    }

    std::string destination() const { return scratch.file("installed"); }
    std::string data(const std::string& name) const { return scratch.file("data/" + name); }
    std::string config(const std::string& name) const { return scratch.file("config/" + name); }

    // The argument list is taken by value so that the program's path can be put in front of it;
    // callers pass only the options. disk1 varies because one test runs setup from its altered
    // copy.
    ProgramRun setup(const std::string& disk1, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), disk1 + "/setup");
        return runProgram(arguments);
    }

    // desktop-file-validate exits with a non-zero status when an entry breaks the desktop entry
    // format, so callers compare the exit code with 0.
    static ProgramRun validate(const std::string& path) {
        return runProgram({"/usr/bin/desktop-file-validate", path});
    }

    ScratchDirectory scratch;
};

TEST_F(ProgmanSession, GroupItemsAndAutostartEntryAreMadeAndRemovedAgain) {
    ProgramRun install =
        setup(kDistribution + "/disk1", {"--unattended", destination(), "--group", "My Tools", "--startup",
                                         "--disk", kDistribution + "/disk2"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    EXPECT_NE(
        install.out.find("Setup has installed Tarvex Plus successfully and added the application(s) to the "
                         "Program Manager."),
        std::string::npos)
        << install.out;

    // File names carry the group and item in lower case with hyphens: "My Tools" and "Tarvex Plus"
    // give tarvex-my-tools-tarvex-plus.desktop. The autostart entry has no group in its name. The
    // checks below pick entries by index, so the order matters.
    const std::string entries[] = {
        data("desktop-directories/tarvex-my-tools.directory"),
        config("menus/applications-merged/tarvex-my-tools.menu"),
        data("applications/tarvex-my-tools-tarvex-plus.desktop"),
        config("autostart/tarvex-tarvex-plus.desktop"),
    };
    for (const std::string& entry : entries)
        ASSERT_TRUE(fs::exists(entry)) << entry;
    // The menu at index 1 is left out because it is XML and not a desktop entry, which the
    // validator would reject.
    for (const std::string& entry : {entries[0], entries[2], entries[3]}) {
        ProgramRun check = validate(entry);
        EXPECT_EQ(check.exitCode, 0) << entry << "\n" << check.out << check.err;
    }
    std::string item = tarv::test::readText(entries[2]);
    // The newline in the searched text ends the value, so an Exec line with anything after the
    // program's path would fail.
    EXPECT_NE(item.find("Exec=" + destination() + "/bin/tarvex\n"), std::string::npos) << item;
    EXPECT_NE(item.find("Icon=" + destination() + "/share/tarvex/tarvex.svg\n"), std::string::npos) << item;
    // The item's category and the one in the menu file must be the same string, since that match
    // is what puts the item into the group.
    EXPECT_NE(item.find("Categories=X-Tarvex-my-tools;"), std::string::npos) << item;
    EXPECT_NE(tarv::test::readText(entries[1]).find("<Category>X-Tarvex-my-tools</Category>"),
              std::string::npos);
    EXPECT_NE(tarv::test::readText(entries[3]).find("Exec=" + destination() + "/bin/tarvex\n"),
              std::string::npos);

    // Only the destination is passed here, not the group, so removal has to find the four entries
    // without being told "My Tools".
    ProgramRun removal = setup(kDistribution + "/disk1", {"--uninstall", destination()});
    ASSERT_EQ(removal.exitCode, 0) << removal.out << removal.err;
    for (const std::string& entry : entries)
        EXPECT_FALSE(fs::exists(entry)) << entry;
    EXPECT_FALSE(fs::exists(destination()));
}

// The third item's entry cannot be written (a directory stands in its place): the server
// answers that AddItem negatively, the fourth item is never sent, and setup says 1010.
TEST_F(ProgmanSession, ANegativeThirdAddItemLeavesTheRestOutAndSays1010) {
    fs::copy(kDistribution, scratch.file("dist"), fs::copy_options::recursive);
    std::string inf = tarv::test::readText(scratch.file("dist/disk1/SETUP.INF"));
    std::string items = "tarvex,One\r\ntarvex,Two\r\ntarvex,Three\r\ntarvex,Four\r\n[End]\r\n";
    // The 11 is the length of the heading with its CR and LF, 9 + 2, so the cut falls just after
    // it. Everything that followed is replaced, which is why the new items bring their own [End].
    // The heading must be in the file with these line endings.
    inf = inf.substr(0, inf.find("[PM Info]\r\n") + 11) + items;
    tarv::test::writeBytes(scratch.file("dist/disk1/SETUP.INF"),
                           std::vector<std::uint8_t>(inf.begin(), inf.end()));
    fs::create_directories(data("applications/tarvex-my-tools-three.desktop"));

    ProgramRun install =
        setup(scratch.file("dist/disk1"),
              {"--unattended", destination(), "--group", "My Tools", "--disk", scratch.file("dist/disk2")});
    // Exit code 3 and a message on the error stream tell this outcome from full success, which
    // gives 0 and reports on standard output.
    EXPECT_EQ(install.exitCode, 3) << install.out << install.err;
    EXPECT_NE(
        install.err.find("Setup has installed Tarvex Plus successfully but could not add the application(s) "
                         "to the Program Manager."),
        std::string::npos)
        << install.err;
    // Items added before the refusal stay; the failure does not roll them back, and the installed
    // program stays too.
    EXPECT_TRUE(fs::exists(data("applications/tarvex-my-tools-one.desktop")));
    EXPECT_TRUE(fs::exists(data("applications/tarvex-my-tools-two.desktop")));
    EXPECT_FALSE(fs::exists(data("applications/tarvex-my-tools-four.desktop")));
    EXPECT_TRUE(fs::exists(destination() + "/bin/tarvex"));

    // Uninstalling must also succeed on a group that was only partly made.
    ProgramRun removal = setup(scratch.file("dist/disk1"), {"--uninstall", destination()});
    EXPECT_EQ(removal.exitCode, 0) << removal.out << removal.err;
    EXPECT_FALSE(fs::exists(data("applications/tarvex-my-tools-one.desktop")));
    // What setup did not make stays.
    EXPECT_TRUE(fs::is_directory(data("applications/tarvex-my-tools-three.desktop")));
}

} // namespace

} // namespace tarv::test
