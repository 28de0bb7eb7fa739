// The run history in SQLite: one entry per run of an event, the catch-up choice of each event,
// and the last minute a scheduler checked. tarvex writes it; tarvex-ctl reads it directly.
#pragma once

#include "platform/core/result.h"
#include "scheduler/history/run_entry.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tarv {

inline constexpr std::string_view kHistoryFileName = "tarvex-history.db";
inline constexpr std::size_t kKeptRuns = 10000;

// The data directory's history file; empty when the directory cannot be named.
std::string historyFilePath();

struct HistoryQuery {
    // Only the runs of this event (exact title).
    std::optional<std::string> title;
    // Only runs that failed, ended with a status other than 0, or were ended by a signal.
    bool failedOnly = false;
    // At most this many; 0: all.
    std::size_t limit = 0;
};

class HistoryStore {
  public:
    struct Options {
        std::size_t keptRuns = kKeptRuns;
        // How long a call waits while another program writes; tarvex keeps it short, since it
        // waits on the thread of its form.
        int busyTimeoutMs = 200;
    };

    // Opens the file, creating it with mode 0600 and the tables it lacks. A file that is not a
    // history database, or a damaged one, is moved aside (movedAside() names it) and a new one
    // begun. Fails only when no database can be had at all.
    static Result<std::unique_ptr<HistoryStore>> open(const std::string& path, Options options);
    static Result<std::unique_ptr<HistoryStore>> open(const std::string& path) {
        return open(path, Options{});
    }
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // A new entry; returns its id. The oldest entries beyond the kept number go.
    Result<std::int64_t> record(const HistoryEntry& entry);
    // The end of a started program; a failure the end shows (endFailure) makes the entry failed.
    Status complete(std::int64_t id, const RunEnd& end);
    // Newest first.
    Result<std::vector<HistoryEntry>> entries(const HistoryQuery& query);

    // Catch-up is chosen per event title and is off unless set.
    Status setCatchUp(const std::string& title, bool catchUp);
    Result<bool> catchUp(const std::string& title);
    Result<std::vector<std::string>> catchUpTitles();

    // The last minute a scheduler checked for due events (seconds since the epoch of that
    // minute's start); nothing before the first.
    Result<std::optional<std::time_t>> lastSeenMinute();
    Status setLastSeenMinute(std::time_t minute);

    const std::string& path() const { return m_path; }
    // Where a damaged file went when this store began a new one; empty otherwise.
    const std::string& movedAside() const { return m_movedAside; }

  private:
    class Statement;
    HistoryStore(std::string path, Options options);
    Status connect();
    Status replaceDamaged();
    // Runs the work, and once more on a new file when it found the file damaged.
    template <typename Work> auto withRecovery(Work work) -> decltype(work());
    bool isDamaged(int code) const;

    std::string m_path;
    Options m_options;
    sqlite3* m_db = nullptr;
    // SQLite's code of the latest call, which tells a damaged file from other failures.
    int m_lastCode = 0;
    std::string m_movedAside;
};

} // namespace tarv
