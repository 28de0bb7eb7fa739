/*
 * Runs command line tools through the shell and turns what they print into window ids and sizes.
 * Lookups take a single look, except the one for the first window, which repeats the search until
 * it finds something or the wait runs out.
 */
#include "tests/support/desktop_user.h"

#include "tests/support/shell_command.h"
#include "tests/support/wait_for.h"

#include <cstdlib>
#include <sstream>

namespace tarv::test {

std::vector<std::string> visibleWindows(const std::string& caption) {
    // The search pattern would also match inside longer captions; ^ and $ hold it to the whole
    // one.
    std::istringstream ids(
        capture("xdotool search --onlyvisible --name " + shellQuoted("^" + caption + "$") + " 2>/dev/null"));
    std::vector<std::string> result;
    for (std::string id; ids >> id;)
        result.push_back(id);
    return result;
}

WindowSize sizeOf(const std::string& window) {
    WindowSize size;
    std::istringstream lines(capture("xdotool getwindowgeometry --shell " + window));
    for (std::string line; std::getline(lines, line);) {
        // rfind from position 0 tests only the start of the line; "WIDTH=640" leaves "640" after
        // six characters.
        if (line.rfind("WIDTH=", 0) == 0)
            size.width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0)
            size.height = std::stoi(line.substr(7));
    }
    return size;
}

void screenshot(const std::string& name, const std::string& window) {
    // Without the variable no command is run, so tests can call this unconditionally.
    if (const char* directory = std::getenv("TARVEX_SHOTS_DIR"))
        run(shellQuoted(TARVEX_GRAB_WINDOW) + " " + shellQuoted(std::string(directory) + "/" + name + ".png") +
            (window.empty() ? "" : " " + shellQuoted(window)));
}

std::string firstVisibleWindow(const std::string& caption) {
    // A search that meets a window going away can come back empty once; look again.
    std::string first;
    waitFor([&] {
        const std::vector<std::string> windows = visibleWindows(caption);
        if (windows.empty())
            return false;
        // Set only on success, so first is still "" when the wait runs out.
        first = windows.front();
        return true;
    });
    return first;
}

} // namespace tarv::test
