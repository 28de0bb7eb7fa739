/*
 * Checks how bracketed command texts become desktop entry and menu files. The first tests call the
 * text helpers alone: parsing, ids and Exec values. The MenuFiles tests then send commands to a
 * FreedesktopMenu over a scratch directory and read back what it wrote. The menu remembers the
 * chosen group between calls, so the order of the commands matters.
 */
#include "setup/progman/freedesktop_menu.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarv::test {

using namespace tarv::progman;
namespace {

TEST(FreedesktopMenu, ParsesCommandLists) {
    auto parsed = parseCommands("[CreateGroup(My Tools,tools.grp)][ShowGroup(My Tools,1)]");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].name, "CreateGroup");
    EXPECT_EQ((*parsed)[0].arguments, (std::vector<std::string>{"My Tools", "tools.grp"}));
    // Inside quotes a comma belongs to the argument and a doubled quote stands for one quote.
    // Blanks outside the quotes are dropped.
    auto quoted = parseCommands("[AddItem(\"/a,b/x\", \"say \"\"hi\"\"\" ,icon,0)]");
    ASSERT_TRUE(quoted);
    EXPECT_EQ((*quoted)[0].arguments, (std::vector<std::string>{"/a,b/x", "say \"hi\"", "icon", "0"}));
    EXPECT_TRUE(parseCommands("[ExitProgman]"));
    for (const char* broken : {"", "CreateGroup(x)", "[CreateGroup(x)", "[CreateGroup(x]", "[(x)]",
                               "[AddItem(\"open)]", "[A(x)]junk"})
        EXPECT_FALSE(parseCommands(broken)) << broken;
}

TEST(FreedesktopMenu, NamesAndExecValues) {
    // Letters become lower case, each run of other characters between words becomes one dash, and
    // none is left at the ends. With no letter or digit the id falls back to "group", so it is not
    // empty.
    EXPECT_EQ(nameId("My Tools"), "my-tools");
    EXPECT_EQ(nameId("  Tarvex Plus 1.05!"), "tarvex-plus-1-05");
    EXPECT_EQ(nameId("***"), "group");
    // A dollar sign needs two levels of escaping: quoting makes it \$, and the desktop entry's own
    // string rule doubles that backslash. A percent sign is doubled because a single one starts a
    // field code.
    const std::pair<const char*, const char*> execs[] = {
        {"/opt/tarvex/bin/tarvex", "/opt/tarvex/bin/tarvex"},
        {"/home/a b/tarvex", "\"/home/a b/tarvex\""},
        {"/x/$HOME/t", "\"/x/\\\\$HOME/t\""},
        {"/x/100%/t", "/x/100%%/t"},
    };
    for (const auto& [program, exec] : execs)
        EXPECT_EQ(execValue(program), exec) << program;
}

class MenuFiles : public ::testing::Test {
  protected:
    tarv::test::ScratchDirectory scratch;
    // Members are initialised in the order of declaration, so scratch must stay above xdg and xdg
    // above menu.
    XdgDirectories xdg{scratch.file("data"), scratch.file("config")};
    FreedesktopMenu menu{xdg};
};

TEST_F(MenuFiles, GroupThenItemsThenStartup) {
    EXPECT_FALSE(menu.execute("[AddItem(/t/x,X,/t/x,0)]")) << "no group chosen yet";
    EXPECT_FALSE(menu.execute("[ShowGroup(My Tools,1)]")) << "no such group yet";
    EXPECT_TRUE(menu.execute("[CreateGroup(My Tools,tools.grp)]"));
    EXPECT_TRUE(menu.execute("[ShowGroup(My Tools,1)]"));
    EXPECT_FALSE(menu.execute("[ReplaceItem(Tool)]")) << "nothing to replace";
    EXPECT_TRUE(menu.execute("[AddItem(/t/bin/tool,Tool,/t/share/tool.png,0)]"));
    std::string entry = tarv::test::readText(itemFilePath(xdg, "My Tools", "Tool"));
    EXPECT_EQ(entry,
              "[Desktop Entry]\nType=Application\nName=Tool\nExec=/t/bin/tool\nIcon=/t/share/tool.png\n"
              "Terminal=false\nCategories=X-Tarvex-my-tools;\n");
    // Replacing only deletes the old entry; a following AddItem has to write the new one.
    EXPECT_TRUE(menu.execute("[ReplaceItem(Tool)]"));
    EXPECT_FALSE(std::filesystem::exists(itemFilePath(xdg, "My Tools", "Tool")));
    EXPECT_TRUE(menu.execute("[CreateGroup(Startup)]"));
    // The icon path is the program itself this time, and the entry gets a generic icon name
    // instead of that path.
    EXPECT_TRUE(menu.execute("[AddItem(/t/bin/tool,Tool,/t/bin/tool,0)]"));
    std::string autostart = tarv::test::readText(scratch.file("config/autostart/tarvex-tool.desktop"));
    EXPECT_NE(autostart.find("Icon=application-x-executable\n"), std::string::npos) << autostart;
    EXPECT_EQ(autostart.find("Categories="), std::string::npos) << autostart;
    EXPECT_TRUE(std::filesystem::exists(scratch.file("data/desktop-directories/tarvex-my-tools.directory")));
    EXPECT_TRUE(
        std::filesystem::exists(scratch.file("config/menus/applications-merged/tarvex-my-tools.menu")));
    EXPECT_FALSE(menu.execute("[Reload()]")) << "unknown commands are refused";
}

TEST_F(MenuFiles, XdgVariablesAreHonoured) {
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    // A relative path is passed over, so the config directory falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    setenv("HOME", "/home/u", 1);
    XdgDirectories fromEnvironment = XdgDirectories::fromEnvironment();
    EXPECT_EQ(fromEnvironment.applications(), "/srv/data/applications");
    EXPECT_EQ(fromEnvironment.autostart(), "/home/u/.config/autostart");
    EXPECT_EQ(fromEnvironment.mergedMenus(), "/home/u/.config/menus/applications-merged");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgDirectories::fromEnvironment().applications(), "/home/u/.local/share/applications");
}

} // namespace
} // namespace tarv::test
