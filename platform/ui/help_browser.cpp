/*
 * Builds the argument lists that could show a help URL in a browser, in the order to try them; it
 * starts no program itself. browserCommands collects candidates from the environment and the
 * built-in names, and passes each to commandFor, which splits it into words, refuses terminal
 * programs, resolves the program and puts the URL in. Variables and executable checks are reached
 * only through the two functions of HelpEnvironment, so both must be set before a call;
 * systemHelpEnvironment supplies the real ones. An empty result means that no command applies.
 */
#include "platform/ui/help_browser.h"

#include "platform/core/files.h"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv::ui {

namespace {

// Stands in only when PATH is unset. A PATH that is set but empty yields one empty element, which
// findProgram skips, so no bare name is found then.
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

// x-www-browser is Debian's choice among the graphical browsers; the rest where it is missing.
constexpr const char* kKnownBrowsers[] = {
    "x-www-browser", "firefox-esr", "firefox",   "chromium", "google-chrome",
    "epiphany",      "falkon",      "konqueror", "midori",   "qutebrowser",
};

// Programs that take over a terminal, which a program started from a desktop does not have (or
// would share with the shell that started it).
constexpr std::string_view kTerminalPrograms[] = {
    "www-browser", "sensible-browser",
    "lynx",        "links",
    "links2",      "elinks",
    "w3m",         "vi",
    "vim",         "nvim",
    "nano",        "less",
    "more",        "xdg-open",
};

// Only the part after the last slash counts, so "/usr/bin/vim" is refused just as "vim" is. The
// name must match a list entry exactly.
bool runsInATerminal(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(program) : std::string_view(program).substr(slash + 1);
    for (std::string_view terminal : kTerminalPrograms) {
        if (name == terminal)
            return true;
    }
    return false;
}

// Knows no quotes or escapes: a path containing a blank becomes two words. Runs of blanks give no
// empty words, and text of blanks alone gives an empty vector.
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t blank = text.find_first_of(" \t", start);
        if (blank == std::string_view::npos)
            blank = text.size();
        if (blank > start)
            words.emplace_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return words;
}

// Keeps empty elements, unlike splitWords: "a::b" gives "a", "" and "b". The views point into
// text, which must outlive them.
std::vector<std::string_view> splitList(std::string_view text, char separator) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    // The comparison includes the end so that a trailing separator still gives its empty element:
    // for "a:" the second pass starts at 2, the size, and adds "".
    while (start <= text.size()) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos)
            at = text.size();
        items.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return items;
}

// A name with a slash is checked as it stands and never looked up on PATH. For a bare name the
// first directory holding an executable wins.
std::optional<std::string> findProgram(const std::string& program, const HelpEnvironment& environment) {
    if (program.find('/') != std::string::npos) {
        if (environment.isExecutable(program))
            return program;
        return std::nullopt;
    }
    // Held in a local because the views from splitList point into it throughout the loop.
    std::string path = environment.variable("PATH").value_or(std::string(kDefaultPath));
    for (std::string_view directory : splitList(path, ':')) {
        // An empty element would be the current directory: never a place to run a browser from.
        if (directory.empty())
            continue;
        std::string candidate = files::joinPath(std::string(directory), program);
        if (environment.isExecutable(candidate))
            return candidate;
    }
    return std::nullopt;
}

// With firefox found in /usr/bin, "firefox --new-tab %s" becomes "/usr/bin/firefox", "--new-tab"
// and the URL. Blank text, a terminal program or one that is not found gives nothing, and the
// caller goes on to the next candidate.
std::optional<std::vector<std::string>> commandFor(std::string_view commandText, const std::string& url,
                                                   const HelpEnvironment& environment) {
    std::vector<std::string> words = splitWords(commandText);
    if (words.empty() || runsInATerminal(words.front()))
        return std::nullopt;
    std::optional<std::string> program = findProgram(words.front(), environment);
    if (!program)
        return std::nullopt;
    words.front() = *program;
    bool placed = false;
    // Starts after the program, whose name is never searched for "%s". Since the text is already
    // split, blanks in the URL cannot make further arguments. One "%s" is replaced in each word
    // that has it.
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::size_t at = words[i].find("%s");
        if (at == std::string::npos)
            continue;
        words[i].replace(at, 2, url);
        placed = true;
    }
    if (!placed)
        words.push_back(url);
    return words;
}

} // namespace

HelpEnvironment systemHelpEnvironment() {
    HelpEnvironment environment;
    environment.variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
    // A directory can pass the X_OK test too, where it means permission to enter, so the
    // regular-file test is needed. stat follows symbolic links, so a link to a program is
    // accepted.
    environment.isExecutable = [](const std::string& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    return environment;
}

std::vector<std::vector<std::string>> browserCommands(const std::string& url,
                                                      const HelpEnvironment& environment) {
    std::vector<std::vector<std::string>> commands;
    auto add = [&](std::optional<std::vector<std::string>> command) {
        if (!command)
            return;
        // Compares whole commands after the program is resolved, so a browser reached from both
        // sources with the same arguments is listed once, at its earlier place.
        for (const auto& known : commands) {
            if (known == *command)
                return;
        }
        commands.push_back(std::move(*command));
    };
    if (std::optional<std::string> browser = environment.variable("BROWSER")) {
        for (std::string_view element : splitList(*browser, ':'))
            add(commandFor(element, url, environment));
    }
    if (environment.variable("TARVEX_HELP").value_or("") == "browser") {
        for (const char* known : kKnownBrowsers)
            add(commandFor(known, url, environment));
    }
    return commands;
}

} // namespace tarv::ui
