// Which of the user's browsers shows the help, when one is asked for: the command lines to try
// in turn.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarv::ui {

struct HelpEnvironment {
    // An environment variable, or nothing when it is unset.
    std::function<std::optional<std::string>(const std::string&)> variable;
    // Whether the file at the path is an executable the user may run.
    std::function<bool(const std::string&)> isExecutable;
};

// The process's own environment and file system.
HelpEnvironment systemHelpEnvironment();

// The browsers that show the help instead of the program's own window; none by default. Each
// element of $BROWSER (a ':'-separated list of commands, "%s" standing for the URL, which is
// appended when no "%s" is given); then, when $TARVEX_HELP is "browser", the desktop's graphical
// browsers. Never xdg-open (for HTML it may fall back to an editor in a terminal) nor a program
// that runs in a terminal. Only commands whose program is found, as a path or on $PATH, are
// given, with the program replaced by its full path. The URL is always one argument of its own;
// nothing reaches a shell.
std::vector<std::vector<std::string>> browserCommands(const std::string& url,
                                                      const HelpEnvironment& environment);

} // namespace tarv::ui
