#include "platform/shell/kwin/kwin_shell.h"

#include "platform/shell/command_start.h"
#include "platform/shell/program_file.h"

#include <cstdlib>
#include <set>

namespace tarv::kwin {

KWinShell::KWinShell(EventLoop& loop, std::unique_ptr<KWinScripting> scripting, Say say)
    : m_starts(loop), m_scripting(std::move(scripting)), m_say(std::move(say)) {}

std::uint32_t KWinShell::startCommand(const std::string& commandLine, const std::string& workingDirectory,
                                      ProcessId* started) {
    return startShellCommand(commandLine, workingDirectory, started);
}

void KWinShell::startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                         Started done) {
    m_starts.start(commandLine, workingDirectory, std::move(done));
}

void KWinShell::startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) {
    m_starts.startFollowed(request, std::move(started), std::move(ended));
}

bool KWinShell::endSession(SessionEnd how) {
    return startDetached(sessionEndArguments(how), std::string()).ok();
}

ShellWindow KWinShell::numberOf(const std::string& id) {
    auto [found, added] = m_numbers.emplace(id, m_next);
    if (added)
        m_ids.emplace(m_next++, id);
    return found->second;
}

std::vector<KWinShell::Listed> KWinShell::list() {
    Result<std::string> report = m_scripting->run(ScriptRequest{ScriptKind::ListWindows, {}});
    std::optional<std::vector<KWinWindow>> windows;
    if (report)
        windows = parseWindowList(*report);
    if (!windows) {
        if (!m_said && m_say) {
            m_said = true;
            m_say("KWin's window list cannot be read (" +
                  (report ? std::string("its script sent no list") : report.error().message) +
                  "): running programs are not found there, so each start is a new one");
        }
        return {};
    }
    std::vector<Listed> listed;
    std::set<std::string> present;
    for (KWinWindow& window : *windows) {
        present.insert(window.id);
        listed.push_back(Listed{numberOf(window.id), std::move(window)});
    }
    // A closed window's id never comes back, so its number can go.
    for (auto it = m_numbers.begin(); it != m_numbers.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        m_ids.erase(it->second);
        it = m_numbers.erase(it);
    }
    return listed;
}

std::vector<TopLevelWindow> KWinShell::topLevelWindows() {
    std::vector<TopLevelWindow> windows;
    for (const Listed& listed : list()) {
        const ProcessId process = listed.seen.processId;
        windows.push_back(TopLevelWindow{listed.window, programFileOf(process), process});
    }
    return windows;
}

void KWinShell::bringForward(ShellWindow window, Activated done) {
    auto id = m_ids.find(window);
    if (id == m_ids.end()) {
        done(false);
        return;
    }
    Result<std::string> report = m_scripting->run(ScriptRequest{ScriptKind::Activate, id->second});
    std::optional<Activation> activation = report ? parseActivation(*report) : std::nullopt;
    done(activation == Activation::Activated);
}

ShellWindow KWinShell::activeWindow() {
    for (const Listed& listed : list()) {
        if (listed.seen.active)
            return listed.window;
    }
    return 0;
}

std::optional<ScreenPoint> KWinShell::clientOrigin(ShellWindow window) {
    for (const Listed& listed : list()) {
        if (listed.window == window)
            return listed.seen.origin;
    }
    return std::nullopt;
}

Result<std::unique_ptr<Shell>> openKWinShell(EventLoop& loop, KWinShell::Say say) {
    // Scripts are files KWin reads; the runtime directory is the user's own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return Error::withMessage("XDG_RUNTIME_DIR is not set, so no script can be handed to KWin");
    Result<std::unique_ptr<KWinScripting>> scripting = connectKWinScripting(runtime);
    if (!scripting)
        return scripting.error();
    return std::unique_ptr<Shell>(std::make_unique<KWinShell>(loop, std::move(*scripting), std::move(say)));
}

} // namespace tarv::kwin
