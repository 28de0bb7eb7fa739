// Where the runs of events are told: each run goes into the run history, and a run that went
// wrong is said in one line on standard error and in a desktop notification. Nothing here ever
// stops a run: a history that cannot be written is said once and the runs go on.
#pragma once

#include "scheduler/history/run_entry.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace tarv {

class HistoryStore;
class Notifier;

class RunReports {
  public:
    // One line for standard error, without "tarvex: " and the line break.
    using ErrorLine = std::function<void(const std::string& line)>;

    // Any of store and notifier may be missing (no history, notifications off); those given must
    // outlive this object.
    RunReports(HistoryStore* store, Notifier* notifier, ErrorLine errorLine);

    // A run as it began: its entry (a failed one told). Returns the entry's id for its end; 0 when
    // the history did not keep it.
    std::int64_t runBegan(const HistoryEntry& entry);
    // The end of a started program; a failure or a status other than 0 is told.
    void programEnded(std::int64_t id, const HistoryEntry& entry, const RunEnd& end);
    // The due check looked at the minute of now.
    void minuteChecked(std::time_t now);

    HistoryStore* store() const { return m_store; }

  private:
    void tell(const HistoryEntry& entry, const std::string& what);
    void historyFailed(const std::string& message);

    HistoryStore* m_store;
    Notifier* m_notifier;
    ErrorLine m_errorLine;
    bool m_historyFailureSaid = false;
};

// How an ended program went wrong in words ("ended with exit status 3"); empty when it did not.
std::string endProblem(const RunEnd& end);

} // namespace tarv
