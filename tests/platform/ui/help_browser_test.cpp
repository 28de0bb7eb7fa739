/*
 * Checks which commands are offered for opening the help page, and in what order. Each case
 * describes a made-up system through two callbacks, one for environment variables and one for
 * executable files, so the result does not depend on the machine. browserCommands turns that into
 * a list of argument vectors, which is compared whole; nothing is started.
 */
#include "platform/ui/help_browser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tarv::test {

using namespace tarv::ui;
namespace {

using Commands = std::vector<std::vector<std::string>>;

constexpr const char* kUrl = "file:///usr/share/tarvex/help/index.html";

// The variables and the executable paths are all that the code under test can see of the system.
// An empty expected list means that no browser can be offered.
struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    std::set<std::string> executables;
    Commands expected;
};

// The callbacks hold a reference to the case, which must therefore outlive the environment made
// from it.
HelpEnvironment environmentOf(const Case& test) {
    HelpEnvironment environment;
    environment.variable = [&test](const std::string& name) -> std::optional<std::string> {
        auto found = test.variables.find(name);
        // An absent variable gives no value rather than an empty string, so the case without PATH
        // can reach the standard directories.
        if (found == test.variables.end())
            return std::nullopt;
        return found->second;
    };
    // Paths are compared as exact text. The case with an empty PATH element lists both "xdg-open"
    // and "/xdg-open", so either way of joining the empty element to the name would be caught.
    environment.isExecutable = [&test](const std::string& path) { return test.executables.count(path) > 0; };
    return environment;
}

TEST(HelpBrowserTest, CommandsFollowBrowserThenTheDesktopThenKnownBrowsers) {
    const std::string url = kUrl;
    // BROWSER is a list split at colons: "missing:/opt/web/browser::surf" gives a name not found,
    // an absolute path, an empty entry that is passed over, and surf, which PATH turns into
    // /usr/bin/surf. The URL takes the place of %s, or is appended when there is none. xdg-open
    // and then the known browsers follow, without a program already listed.
    const Case cases[] = {
        {"nothing installed", {{"PATH", "/usr/bin:/bin"}}, {}, {}},
        {"xdg-open before a browser it may choose itself",
         {{"PATH", "/usr/bin:/bin"}},
         {"/usr/bin/firefox-esr", "/usr/bin/xdg-open"},
         {{"/usr/bin/xdg-open", url}, {"/usr/bin/firefox-esr", url}}},
        {"BROWSER first, the URL appended",
         {{"PATH", "/usr/bin"}, {"BROWSER", "lynx-x"}},
         {"/usr/bin/lynx-x", "/usr/bin/xdg-open"},
         {{"/usr/bin/lynx-x", url}, {"/usr/bin/xdg-open", url}}},
        {"BROWSER with %s and options",
         {{"PATH", "/usr/bin"}, {"BROWSER", "surf -b %s -z"}},
         {"/usr/bin/surf"},
         {{"/usr/bin/surf", "-b", url, "-z"}}},
        {"BROWSER list: a missing entry is skipped, an absolute one taken as it is",
         {{"PATH", "/usr/bin"}, {"BROWSER", "missing:/opt/web/browser::surf"}},
         {"/opt/web/browser", "/usr/bin/surf"},
         {{"/opt/web/browser", url}, {"/usr/bin/surf", url}}},
        {"an absolute BROWSER that cannot run", {{"BROWSER", "/opt/web/browser"}}, {"/opt/web/other"}, {}},
        {"the same program is not tried twice",
         {{"PATH", "/usr/bin"}, {"BROWSER", "xdg-open"}},
         {"/usr/bin/xdg-open"},
         {{"/usr/bin/xdg-open", url}}},
        {"the first PATH directory that has it",
         {{"PATH", "/a:/b"}},
         {"/a/firefox", "/b/firefox"},
         {{"/a/firefox", url}}},
        {"an empty PATH element is not the current directory",
         {{"PATH", ":/none"}},
         {"xdg-open", "/xdg-open"},
         {}},
        {"no PATH: the standard directories", {}, {"/usr/bin/chromium"}, {{"/usr/bin/chromium", url}}},
        {"blank BROWSER entries give nothing",
         {{"PATH", "/usr/bin"}, {"BROWSER", "  :\t"}},
         {"/usr/bin/epiphany"},
         {{"/usr/bin/epiphany", url}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(browserCommands(url, environmentOf(test)), test.expected);
    }
}

TEST(HelpBrowserTest, TheUrlStaysOneArgumentWhateverItHolds) {
    // The semicolon, the percent signs and the $( ) would mean something to a shell or a format
    // string; here they must arrive unchanged in one argument.
    const std::string url = "file:///tmp/a%20b;touch%20x/$(id)/index.html";
    Case test{"", {{"PATH", "/usr/bin"}, {"BROWSER", "surf"}}, {"/usr/bin/surf"}, {}};
    Commands commands = browserCommands(url, environmentOf(test));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"/usr/bin/surf", url}));
}

} // namespace
} // namespace tarv::test
