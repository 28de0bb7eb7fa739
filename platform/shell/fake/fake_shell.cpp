#include "platform/shell/fake/fake_shell.h"

#include <algorithm>

namespace tarv::fake {

std::uint32_t FakeShell::startCommand(const std::string& commandLine, const std::string& workingDirectory,
                                      ProcessId* started) {
    m_starts.push_back({commandLine, workingDirectory});
    if (startSucceeded(m_startResult)) {
        // The first success yields 1000, the next 1001; a failing result leaves the number and
        // *started untouched.
        m_lastStarted = m_lastStarted == 0 ? 1000 : m_lastStarted + 1;
        if (started)
            *started = m_lastStarted;
    }
    record("start " + commandLine);
    return m_startResult;
}

void FakeShell::startCommandInBackground(const std::string& commandLine, const std::string& workingDirectory,
                                         Started done) {
    if (!m_holdStartReports) {
        Shell::startCommandInBackground(commandLine, workingDirectory, std::move(done));
        return;
    }
    ProcessId started = 0;
    const std::uint32_t result = startCommand(commandLine, workingDirectory, &started);
    m_heldStartReports.push_back([done = std::move(done), result, started] { done(result, started); });
}

std::size_t FakeShell::reportHeldStarts() {
    std::vector<std::function<void()>> reports = std::move(m_heldStartReports);
    m_heldStartReports.clear();
    for (const auto& report : reports)
        report();
    return reports.size();
}

void FakeShell::startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) {
    StartReport report;
    report.result = startCommand(request.commandLine, request.workingDirectory, &report.started);
    m_outputDirectories.push_back(request.outputDirectory);
    if (!startSucceeded(report.result)) {
        report.started = 0;
        report.failure = m_startFailure;
    } else {
        m_followed[report.started] = std::move(ended);
    }
    started(report);
}

bool FakeShell::endProgram(ProcessId process, const ProgramEnd& end) {
    auto found = m_followed.find(process);
    if (found == m_followed.end())
        return false;
    ProgramEnded ended = std::move(found->second);
    m_followed.erase(found);
    if (ended)
        ended(end);
    return true;
}

std::vector<TopLevelWindow> FakeShell::topLevelWindows() {
    ++m_windowListings;
    std::vector<TopLevelWindow> list;
    for (const Window& window : m_windows)
        list.push_back({window.window, window.programFile, window.processId});
    return list;
}

void FakeShell::bringForward(ShellWindow window, Activated done) {
    auto found =
        std::find_if(m_windows.begin(), m_windows.end(), [&](const Window& w) { return w.window == window; });
    if (found == m_windows.end()) {
        done(false);
        return;
    }
    // Copied before erase, which invalidates found. Raising C among A, B, C gives C, A, B.
    Window moved = *found;
    moved.minimized = false;
    m_windows.erase(found);
    m_windows.insert(m_windows.begin(), moved);
    m_active = window;
    m_broughtForward.push_back(window);
    record("forward " + std::to_string(window));
    done(true);
}

std::optional<ScreenPoint> FakeShell::clientOrigin(ShellWindow window) {
    for (const Window& w : m_windows) {
        if (w.window == window)
            return w.clientOrigin;
    }
    return std::nullopt;
}

bool FakeShell::endSession(SessionEnd how) {
    std::string word(sessionEndWord(how));
    m_sessionEnds.push_back(word);
    record("end " + word);
    return true;
}

void FakeShell::record(std::string call) {
    m_calls.push_back(std::move(call));
    // The observer's reference points into m_calls, so it may dangle after the next recorded call.
    if (m_observer)
        m_observer(m_calls.back());
}

} // namespace tarv::fake
