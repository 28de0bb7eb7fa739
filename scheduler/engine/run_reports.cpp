/*
 * Turns the beginning and end of a run into a history row, an error line and a desktop
 * notification. The id that the history gives at the beginning is handed back at the end to find
 * the row again. With an id of 0 the end is not stored, but a problem is still told. The store,
 * the notifier and the error line are each tested before use, so a missing one drops its own part.
 */
#include "scheduler/engine/run_reports.h"

#include "platform/notify/notifier.h"
#include "scheduler/history/history_store.h"

#include <cstring>

namespace tarv {

RunReports::RunReports(HistoryStore* store, Notifier* notifier, ErrorLine errorLine)
    : m_store(store), m_notifier(notifier), m_errorLine(std::move(errorLine)) {}

// The order decides the wording: status 127 is caught by endFailure first and reads "failed:
// command not found (exit status 127)", so it never reaches the general exit status text.
std::string endProblem(const RunEnd& end) {
    if (std::string failure = endFailure(end); !failure.empty())
        return "failed: " + failure;
    if (end.signal)
        return "was ended by signal " + std::to_string(*end.signal) + " (" + strsignal(*end.signal) + ")";
    if (end.exitStatus && *end.exitStatus != 0)
        return "ended with exit status " + std::to_string(*end.exitStatus);
    return {};
}

std::int64_t RunReports::runBegan(const HistoryEntry& entry) {
    if (entry.outcome == RunOutcome::Failed)
        tell(entry, " could not run: " + entry.error);
    if (!m_store)
        return 0;
    Result<std::int64_t> id = m_store->record(entry);
    if (!id) {
        historyFailed(id.error().message);
        return 0;
    }
    return *id;
}

void RunReports::programEnded(std::int64_t id, const HistoryEntry& entry, const RunEnd& end) {
    if (std::string problem = endProblem(end); !problem.empty())
        tell(entry, ": its command " + problem);
    if (!m_store || id == 0)
        return;
    if (Status completed = m_store->complete(id, end); !completed)
        historyFailed(completed.error().message);
}

void RunReports::minuteChecked(std::time_t now) {
    if (!m_store)
        return;
    // Rounded down to the start of the minute: 125 is stored as 120.
    if (Status kept = m_store->setLastSeenMinute(now - now % 60); !kept)
        historyFailed(kept.error().message);
}

void RunReports::tell(const HistoryEntry& entry, const std::string& what) {
    const std::string line = "event \"" + entry.title + "\"" + what;
    if (m_errorLine)
        m_errorLine(line);
    if (m_notifier)
        m_notifier->notify({"Tarvex Plus: " + entry.title, line + "\nCommand: " + entry.command});
}

void RunReports::historyFailed(const std::string& message) {
    // Said once: every run would say it again, and the runs themselves go on.
    if (m_historyFailureSaid || !m_errorLine)
        return;
    m_historyFailureSaid = true;
    m_errorLine("the run history cannot be written, runs go on without it: " + message);
}

} // namespace tarv
