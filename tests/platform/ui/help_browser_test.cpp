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

TEST(HelpBrowserTest, ABrowserOnlyWhereOneIsAskedForAndNeverInATerminal) {
    const std::string url = kUrl;
    const std::set<std::string> desktop = {"/usr/bin/xdg-open", "/usr/bin/firefox-esr",
                                           "/usr/bin/x-www-browser"};
    const Case cases[] = {
        {"nothing asked for: the program's own window", {{"PATH", "/usr/bin:/bin"}}, desktop, {}},
        {"a setting other than browser asks for nothing",
         {{"PATH", "/usr/bin"}, {"TARVEX_HELP", "window"}},
         desktop,
         {}},
        {"the setting: the desktop's graphical browsers, never xdg-open",
         {{"PATH", "/usr/bin:/bin"}, {"TARVEX_HELP", "browser"}},
         desktop,
         {{"/usr/bin/x-www-browser", url}, {"/usr/bin/firefox-esr", url}}},
        {"the setting with nothing installed", {{"PATH", "/usr/bin"}, {"TARVEX_HELP", "browser"}}, {}, {}},
        {"BROWSER alone, the URL appended",
         {{"PATH", "/usr/bin"}, {"BROWSER", "surf-x"}},
         {"/usr/bin/surf-x", "/usr/bin/xdg-open", "/usr/bin/firefox-esr"},
         {{"/usr/bin/surf-x", url}}},
        {"BROWSER, then the setting's browsers",
         {{"PATH", "/usr/bin"}, {"BROWSER", "surf"}, {"TARVEX_HELP", "browser"}},
         {"/usr/bin/surf", "/usr/bin/firefox-esr"},
         {{"/usr/bin/surf", url}, {"/usr/bin/firefox-esr", url}}},
        {"BROWSER with %s and options",
         {{"PATH", "/usr/bin"}, {"BROWSER", "surf -b %s -z"}},
         {"/usr/bin/surf"},
         {{"/usr/bin/surf", "-b", url, "-z"}}},
        {"BROWSER list: a missing entry is skipped, an absolute one taken as it is",
         {{"PATH", "/usr/bin"}, {"BROWSER", "missing:/opt/web/browser::surf"}},
         {"/opt/web/browser", "/usr/bin/surf"},
         {{"/opt/web/browser", url}, {"/usr/bin/surf", url}}},
        {"terminal programs in BROWSER are passed over, by path too",
         {{"PATH", "/usr/bin"}, {"BROWSER", "xdg-open:w3m:/usr/bin/lynx:sensible-browser:vim %s:surf"}},
         {"/usr/bin/xdg-open", "/usr/bin/w3m", "/usr/bin/lynx", "/usr/bin/sensible-browser", "/usr/bin/vim",
          "/usr/bin/surf"},
         {{"/usr/bin/surf", url}}},
        {"an absolute BROWSER that cannot run", {{"BROWSER", "/opt/web/browser"}}, {"/opt/web/other"}, {}},
        {"the same program is not tried twice",
         {{"PATH", "/usr/bin"}, {"BROWSER", "firefox-esr"}, {"TARVEX_HELP", "browser"}},
         {"/usr/bin/firefox-esr"},
         {{"/usr/bin/firefox-esr", url}}},
        {"the first PATH directory that has it",
         {{"PATH", "/a:/b"}, {"BROWSER", "firefox"}},
         {"/a/firefox", "/b/firefox"},
         {{"/a/firefox", url}}},
        {"an empty PATH element is not the current directory",
         {{"PATH", ":/none"}, {"BROWSER", "surf"}},
         {"surf", "/surf"},
         {}},
        {"no PATH: the standard directories",
         {{"TARVEX_HELP", "browser"}},
         {"/usr/bin/chromium"},
         {{"/usr/bin/chromium", url}}},
        {"blank BROWSER entries give nothing",
         {{"PATH", "/usr/bin"}, {"BROWSER", "  :\t"}},
         {"/usr/bin/epiphany"},
         {}},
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
