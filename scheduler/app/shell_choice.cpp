// A new desktop's window list is one row of waylandShells(), and its library on the tarvex
// line of this folder's CMakeLists.txt.
#include "scheduler/app/shell_choice.h"

#include "platform/shell/gnome/gnome_shell.h"
#include "platform/shell/headless/headless_shell.h"
#include "platform/shell/kwin/kwin_shell.h"
#include "platform/shell/sway/sway_shell.h"
#include "platform/shell/wayland/wayland_start_shell.h"
#include "platform/shell/x11/x11_shell.h"

#include <cstdio>
#include <unistd.h>

namespace tarv {

namespace {

void sayWhatRunsWithoutX(const SessionFacts& facts, bool windowsShown) {
    const std::string why = facts.x11Display.empty()
                                ? "DISPLAY is empty"
                                : "the X display " + facts.x11Display + " does not answer";
    if (windowsShown) {
        std::fprintf(stderr,
                     "tarvex: no X display (%s): running programs are not found or brought forward, and\n"
                     "        macros do not play (a Wayland session needs Xwayland for them)\n",
                     why.c_str());
        return;
    }
    std::fprintf(stderr,
                 "tarvex: no display to show the form on (%s): the events run without it,\n"
                 "        started afresh each time, and their macros do not play. Boxes come here.\n"
                 "        End it with: kill %d\n",
                 why.c_str(), static_cast<int>(getpid()));
}

std::unique_ptr<Shell> waylandShell(const SessionFacts& facts, EventLoop& loop) {
    ChosenBackend<Shell> chosen = chooseBackend(facts, waylandShells(loop));
    if (chosen.backend)
        return std::move(chosen.backend);
    std::string why = desktopName(facts) + " lists no windows to programs";
    for (const std::string& failure : chosen.failures)
        why += "; " + failure;
    if (!facts.x11Display.empty()) {
        if (std::unique_ptr<Shell> x11 = X11Shell::connect(loop)) {
            std::fprintf(stderr, "tarvex: only X programs are found and brought forward: %s\n", why.c_str());
            return x11;
        }
    }
    std::fprintf(stderr,
                 "tarvex: running programs are not found or brought forward, each start is a new one: %s\n",
                 why.c_str());
    return std::make_unique<WaylandStartShell>(loop, desktopName(facts));
}

} // namespace

std::vector<BackendCandidate<Shell>> waylandShells(EventLoop& loop) {
    return {
        {"sway's IPC", isSwaySession,
         [&loop](const SessionFacts& facts) -> Result<std::unique_ptr<Shell>> {
             auto shell = SwayShell::connect(loop, facts.swaySocket);
             if (!shell)
                 return shell.error();
             return std::unique_ptr<Shell>(std::move(*shell));
         }},
        {"KWin's scripting", [](const SessionFacts& facts) { return facts.hasBusName("org.kde.KWin"); },
         [&loop](const SessionFacts&) -> Result<std::unique_ptr<Shell>> {
             return kwin::openKWinShell(
                 loop, [](const std::string& line) { std::fprintf(stderr, "tarvex: %s\n", line.c_str()); });
         }},
        {"the GNOME Shell extension window-list@tarvex.org", isGnomeSession,
         [&loop](const SessionFacts&) -> Result<std::unique_ptr<Shell>> {
             auto shell = GnomeShell::connect(loop);
             if (!shell)
                 return shell.error();
             return std::unique_ptr<Shell>(std::move(*shell));
         }},
    };
}

std::unique_ptr<Shell> chooseShell(const SessionFacts& facts, EventLoop& loop, bool qtOnX11,
                                   bool windowsShown) {
    if (sessionKind(facts) == SessionKind::Wayland)
        return waylandShell(facts, loop);
    std::unique_ptr<Shell> shell;
    if (qtOnX11)
        shell = X11Shell::connect(loop);
    if (!shell) {
        sayWhatRunsWithoutX(facts, windowsShown);
        shell = std::make_unique<HeadlessShell>(loop);
    }
    return shell;
}

} // namespace tarv
