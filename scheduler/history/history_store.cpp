/*
 * Keeps the runs, the titles marked for catch-up and the last checked minute in one SQLite file.
 * Opening makes the private directory, connects and sets up the tables. The reads and writes after
 * that run prepared statements inside withRecovery, which moves a damaged file aside, connects to
 * a new one and does the work once more. Damage is recognised by m_lastCode, which
 * Statement::status() fills in, so work that uses statements has to end in status() or run() for
 * recovery to see the failure.
 */
#include "scheduler/history/history_store.h"

#include "platform/core/data_directory.h"
#include "platform/core/files.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarv {

namespace {

constexpr int kSchemaVersion = 1;
constexpr std::string_view kAsideSuffix = ".damaged";

// Runs on every connect, hence IF NOT EXISTS throughout. The check on seen.one limits that table
// to a single row, which setLastSeenMinute relies on for its conflict clause.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs(
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    command TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    outcome TEXT NOT NULL,
    error TEXT NOT NULL DEFAULT '',
    catch_up INTEGER NOT NULL DEFAULT 0,
    ended INTEGER NOT NULL DEFAULT 0,
    exit_status INTEGER,
    signal INTEGER,
    duration_ms INTEGER,
    output BLOB);
CREATE INDEX IF NOT EXISTS runs_by_title ON runs(title, id);
CREATE TABLE IF NOT EXISTS catch_up(title TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS seen(one INTEGER PRIMARY KEY CHECK (one = 1), minute INTEGER NOT NULL);
)sql";

// With an open handle the text is that of the latest call on it, so the error has to be built
// before another call or a close replaces it. Without a handle only the code can be put into
// words.
Error sqliteError(sqlite3* db, int code, std::string_view path) {
    std::string message = std::string(path) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    return Error::withMessage(std::move(message), code == SQLITE_NOMEM ? ENOMEM : EIO);
}

} // namespace

// These names are stored in the outcome column, and "failed" is also spelled out in the SQL of
// complete and entries. Renaming one would leave existing rows unreadable by outcomeNamed.
std::string_view outcomeName(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Started:
        return "started";
    case RunOutcome::Raised:
        return "raised";
    case RunOutcome::Special:
        return "special";
    case RunOutcome::Failed:
        return "failed";
    }
    return "failed";
}

// Searches through outcomeName instead of holding a second table, so the two directions cannot
// drift apart. A new outcome must be added to this list or its rows will not be recognised.
std::optional<RunOutcome> outcomeNamed(std::string_view name) {
    for (RunOutcome outcome :
         {RunOutcome::Started, RunOutcome::Raised, RunOutcome::Special, RunOutcome::Failed}) {
        if (outcomeName(outcome) == name)
            return outcome;
    }
    return std::nullopt;
}

// 127 is the status with which a shell reports a command it cannot find. A text returned here
// makes complete store the run as failed; other statuses and signals leave the stored outcome
// alone.
std::string endFailure(const RunEnd& end) {
    if (end.exitStatus == 127)
        return "command not found (exit status 127)";
    return {};
}

// An end with neither a signal nor a status is not bad. The failedOnly filter in entries applies
// the same test in SQL, so the two should be changed together.
bool endIsBad(const RunEnd& end) {
    return end.signal.has_value() || (end.exitStatus && *end.exitStatus != 0);
}

std::string outputTail(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    // With the four bytes C3 A9 61 62 and a limit of 3, the cut falls on A9, the second half of a
    // character; it is skipped and "ab" is returned. The result can therefore be shorter than the
    // limit.
    std::size_t start = text.size() - maxBytes;
    // A cut through a character drops its continuation bytes, at most three of them.
    for (int i = 0; i < 3 && start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80;
         ++i)
        ++start;
    return std::string(text.substr(start));
}

std::string historyFilePath() {
    return dataFilePath(kHistoryFileName);
}

// One prepared statement, its parameters bound by position; every text from outside goes in
// through a parameter.
class HistoryStore::Statement {
  public:
    // A failed prepare is only remembered in m_code. The binds and steps that follow then do
    // nothing, so a whole chain can be written without checks and status() reports the first error
    // at its end.
    Statement(HistoryStore& store, const char* sql) : m_store(store) {
        m_code = sqlite3_prepare_v2(store.m_db, sql, -1, &m_statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, because a bound text may be a temporary
        // that is gone before the statement is stepped, like the output tail in complete.
        // Positions start at 1, so the counter is raised before its use.
        if (ok())
            m_code = sqlite3_bind_text(m_statement, ++m_parameter, text.data(), static_cast<int>(text.size()),
                                       SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindBlob(std::string_view bytes) {
        if (ok())
            m_code = sqlite3_bind_blob(m_statement, ++m_parameter, bytes.data(),
                                       static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(std::int64_t number) {
        if (ok())
            m_code = sqlite3_bind_int64(m_statement, ++m_parameter, number);
        return *this;
    }
    Statement& bind(std::optional<int> number) {
        if (!ok())
            return *this;
        // The position advances for a missing number as well; it is bound as NULL, and the binds
        // after it keep their places.
        ++m_parameter;
        m_code = number ? sqlite3_bind_int64(m_statement, m_parameter, *number)
                        : sqlite3_bind_null(m_statement, m_parameter);
        return *this;
    }

    // True with a row to read, false at the end or on an error (then error() tells).
    bool step() {
        if (!ok())
            return false;
        int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW)
            return true;
        // Reaching the end counts as success, so m_code only ever holds SQLITE_OK or an error. A
        // caller stops at the first false, as another step after the end would start the statement
        // again.
        m_code = code == SQLITE_DONE ? SQLITE_OK : code;
        return false;
    }
    Status run() {
        while (step()) {
        }
        return status();
    }

    bool ok() const { return m_code == SQLITE_OK; }
    Status status() {
        // Recorded on success as well, so that a stale damage code from an earlier statement
        // cannot set off a recovery.
        m_store.m_lastCode = m_code;
        if (ok())
            return {};
        return sqliteError(m_store.m_db, m_code, m_store.m_path);
    }

    std::int64_t integer(int column) { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    std::optional<int> optionalInteger(int column) {
        if (isNull(column))
            return std::nullopt;
        return static_cast<int>(sqlite3_column_int64(m_statement, column));
    }
    std::string text(int column) {
        // The pointer is fetched before the size, the order SQLite asks for. Reading by size keeps
        // zero bytes inside the output, and the pointer is null for NULL and for an empty value.
        const void* bytes = sqlite3_column_blob(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                     : std::string();
    }

  private:
    HistoryStore& m_store;
    sqlite3_stmt* m_statement = nullptr;
    int m_code = SQLITE_OK;
    int m_parameter = 0;
};

HistoryStore::HistoryStore(std::string path, Options options) : m_path(std::move(path)), m_options(options) {}

HistoryStore::~HistoryStore() {
    sqlite3_close_v2(m_db);
}

Result<std::unique_ptr<HistoryStore>> HistoryStore::open(const std::string& path, Options options) {
    if (path.empty())
        return Error::withMessage("No data directory for the run history: HOME is not set", ENOENT);
    if (Status made = files::makePrivateDirectory(files::directoryOf(path)); !made)
        return made.error();
    std::unique_ptr<HistoryStore> store(new HistoryStore(path, options));
    Status connected = store->connect();
    // One replacement is tried and no more: if the new file fails too, its error is returned. A
    // file from a newer version is not replaced, because its version was read without error and
    // m_lastCode is then SQLITE_OK.
    if (!connected && store->isDamaged(store->m_lastCode)) {
        if (Status replaced = store->replaceDamaged(); !replaced)
            return replaced.error();
        connected = store->connect();
    }
    if (!connected)
        return connected.error();
    return store;
}

bool HistoryStore::isDamaged(int code) const {
    // Extended codes carry the primary code in their low byte: 267, a form of corruption, masks to
    // 11, which is SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Status HistoryStore::connect() {
    // Closing first lets connect be called again on the same object; closing a null handle does
    // nothing.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // SQLite gives its files the mode of the database file: made here first, they stay private.
    const int fd = files::retryOnInterrupt([&] {
        return ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, files::kPrivateFileMode);
    });
    if (fd < 0)
        return Error::fromErrno(errno, m_path);
    ::close(fd);
    // No create flag is needed, as the file exists by now and SQLite takes an empty file as an
    // empty database. Like the open above, this refuses a symbolic link.
    int code = sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (code != SQLITE_OK) {
        m_lastCode = code;
        // Built before the close, because its text comes from the handle, which SQLite usually
        // supplies even when opening fails.
        Error error = sqliteError(m_db, code, m_path);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Another process may hold the lock for a moment; statements wait up to this long before they
    // fail as busy.
    sqlite3_busy_timeout(m_db, m_options.busyTimeoutMs);
    // WAL lets tarvex-ctl read while tarvex writes; NORMAL syncs at checkpoints only, so a run's
    // entry costs no fsync on the form's thread. A crash may lose the last entries, never the file.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        if (Status done = Statement(*this, pragma).run(); !done)
            return done;
    }
    Statement version(*this, "PRAGMA user_version");
    // A new file reads as version 0. A failed read also gives 0 here, which is why the status is
    // checked before the number is used.
    int found = version.step() ? static_cast<int>(version.integer(0)) : 0;
    if (Status read = version.status(); !read)
        return read;
    // Refused before the schema runs, so a newer file gets neither these tables nor this version
    // number.
    if (found > kSchemaVersion)
        return Error::withMessage(m_path + ": made by a newer tarvex (history version " +
                                  std::to_string(found) + ")");
    char* message = nullptr;
    code = sqlite3_exec(m_db, kSchema, nullptr, nullptr, &message);
    // sqlite3_exec does not go through Statement, so the code that decides about recovery is
    // recorded by hand.
    m_lastCode = code;
    if (code != SQLITE_OK) {
        Error error = Error::withMessage(m_path + ": " + (message ? message : sqlite3_errstr(code)), EIO);
        // SQLite allocated the message and has to free it; the error above already holds a copy.
        sqlite3_free(message);
        return error;
    }
    if (found < kSchemaVersion)
        return Statement(*this, "PRAGMA user_version=1").run();
    return {};
}

// The handle is closed before the file is moved, and m_db stays null afterwards: the caller must
// connect before it uses the store again.
Status HistoryStore::replaceDamaged() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    Result<std::string> aside = files::moveAside(m_path, kAsideSuffix);
    if (!aside)
        return aside.error();
    m_movedAside = *aside;
    // What these hold belongs to the damaged file; left here they would be read into the new one.
    for (const char* suffix : {"-wal", "-shm"})
        ::unlink((m_path + suffix).c_str());
    return {};
}

// The work may run twice, so it must build its statements and its result afresh inside the lambda.
// Its statements are then finalized before the damaged file is closed. Failures other than damage
// are returned as they are, and a second failure is not retried.
template <typename Work> auto HistoryStore::withRecovery(Work work) -> decltype(work()) {
    auto result = work();
    if (result || !isDamaged(m_lastCode))
        return result;
    if (Status replaced = replaceDamaged(); !replaced)
        return replaced.error();
    if (Status connected = connect(); !connected)
        return connected.error();
    return work();
}

Result<std::int64_t> HistoryStore::record(const HistoryEntry& entry) {
    return withRecovery([&]() -> Result<std::int64_t> {
        Statement insert(*this, "INSERT INTO runs(title, command, started_at, outcome, error, catch_up) "
                                "VALUES (?, ?, ?, ?, ?, ?)");
        insert.bind(entry.title)
            .bind(entry.command)
            .bind(static_cast<std::int64_t>(entry.startedAt))
            .bind(outcomeName(entry.outcome))
            .bind(entry.error)
            .bind(std::int64_t{entry.catchUp ? 1 : 0});
        if (Status done = insert.run(); !done)
            return done.error();
        // Read straight after the insert. The value belongs to this connection, so rows written by
        // another process do not disturb it.
        const std::int64_t id = sqlite3_last_insert_rowid(m_db);
        // Ids only grow and only the oldest go, so the kept runs are the last ids.
        const auto kept = static_cast<std::int64_t>(m_options.keptRuns);
        // With 100 kept runs, id 250 deletes everything up to 150 and leaves 151 to 250. Until the
        // limit is passed no delete is issued.
        if (id > kept) {
            if (Status pruned = Statement(*this, "DELETE FROM runs WHERE id <= ?").bind(id - kept).run();
                !pruned)
                return pruned.error();
        }
        return id;
    });
}

Status HistoryStore::complete(std::int64_t id, const RunEnd& end) {
    return withRecovery([&]() -> Status {
        const std::string failure = endFailure(end);
        // The failure text fills three placeholders: two tests for empty and the new error. When
        // it is empty, outcome and error keep what record stored. Status 127 turns "started" into
        // "failed", while a run ended by a signal stays "started" and is told apart by its signal
        // column.
        Statement update(
            *this, "UPDATE runs SET ended = 1, exit_status = ?, signal = ?, duration_ms = ?, output = ?, "
                   "outcome = CASE WHEN ? = '' THEN outcome ELSE 'failed' END, "
                   "error = CASE WHEN ? = '' THEN error ELSE ? END WHERE id = ?");
        // The binds must follow the order of the question marks, with the id last.
        update.bind(end.exitStatus)
            .bind(end.signal)
            .bind(end.durationMs)
            .bindBlob(outputTail(end.output))
            .bind(failure)
            .bind(failure)
            .bind(failure)
            .bind(id);
        return update.run();
    });
}

Result<std::vector<HistoryEntry>> HistoryStore::entries(const HistoryQuery& query) {
    return withRecovery([&]() -> Result<std::vector<HistoryEntry>> {
        // The numbered parameters let ?1 be used twice and bound once. A NULL title matches every
        // row, and a 0 for ?2 switches the failure filter off. The newest runs come first.
        Statement select(
            *this, "SELECT id, title, command, started_at, outcome, error, catch_up, ended, exit_status, "
                   "signal, duration_ms, output FROM runs "
                   "WHERE (?1 IS NULL OR title = ?1) AND (?2 = 0 OR outcome = 'failed' OR "
                   "signal IS NOT NULL OR (exit_status IS NOT NULL AND exit_status <> 0)) "
                   "ORDER BY id DESC LIMIT ?3");
        if (query.title)
            select.bind(*query.title);
        else
            select.bind(std::optional<int>());
        select.bind(std::int64_t{query.failedOnly ? 1 : 0});
        // To SQLite a negative limit means no limit, whereas 0 would return no rows.
        select.bind(query.limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(query.limit));
        std::vector<HistoryEntry> found;
        while (select.step()) {
            HistoryEntry entry;
            entry.id = select.integer(0);
            entry.title = select.text(1);
            entry.command = select.text(2);
            entry.startedAt = static_cast<std::time_t>(select.integer(3));
            // An outcome text that is not known is read as failed, so the row is still listed.
            entry.outcome = outcomeNamed(select.text(4)).value_or(RunOutcome::Failed);
            entry.error = select.text(5);
            entry.catchUp = select.integer(6) != 0;
            // The ended column separates a run that is still open from one that ended without a
            // status or signal; entry.end stays empty for the first.
            if (select.integer(7) != 0) {
                RunEnd end;
                end.exitStatus = select.optionalInteger(8);
                end.signal = select.optionalInteger(9);
                end.durationMs = select.integer(10);
                end.output = select.text(11);
                entry.end = std::move(end);
            }
            found.push_back(std::move(entry));
        }
        // The loop stops in the same way at the end and on an error. Without this check a list cut
        // short would pass for the whole history.
        if (Status read = select.status(); !read)
            return read.error();
        return found;
    });
}

Status HistoryStore::setCatchUp(const std::string& title, bool catchUp) {
    return withRecovery([&]() -> Status {
        // Both directions can be repeated: marking a title twice is ignored, and removing one that
        // is not there succeeds.
        if (catchUp)
            return Statement(*this, "INSERT OR IGNORE INTO catch_up(title) VALUES (?)").bind(title).run();
        return Statement(*this, "DELETE FROM catch_up WHERE title = ?").bind(title).run();
    });
}

Result<bool> HistoryStore::catchUp(const std::string& title) {
    return withRecovery([&]() -> Result<bool> {
        Statement select(*this, "SELECT 1 FROM catch_up WHERE title = ?");
        select.bind(title);
        // The title is the primary key, so there is at most one row and a single step answers. The
        // status check keeps a failed read from looking like "not marked".
        const bool found = select.step();
        if (Status read = select.status(); !read)
            return read.error();
        return found;
    });
}

Result<std::vector<std::string>> HistoryStore::catchUpTitles() {
    return withRecovery([&]() -> Result<std::vector<std::string>> {
        Statement select(*this, "SELECT title FROM catch_up ORDER BY title");
        std::vector<std::string> titles;
        while (select.step())
            titles.push_back(select.text(0));
        if (Status read = select.status(); !read)
            return read.error();
        return titles;
    });
}

Result<std::optional<std::time_t>> HistoryStore::lastSeenMinute() {
    return withRecovery([&]() -> Result<std::optional<std::time_t>> {
        Statement select(*this, "SELECT minute FROM seen WHERE one = 1");
        // Stays empty until a first minute has been stored, which is a valid answer and not an
        // error.
        std::optional<std::time_t> minute;
        if (select.step())
            minute = static_cast<std::time_t>(select.integer(0));
        if (Status read = select.status(); !read)
            return read.error();
        return minute;
    });
}

Status HistoryStore::setLastSeenMinute(std::time_t minute) {
    return withRecovery([&]() -> Status {
        // Inserts the single row the first time and overwrites it afterwards. The latest call wins
        // even with an earlier minute, as after the clock was set back.
        return Statement(*this, "INSERT INTO seen(one, minute) VALUES (1, ?) "
                                "ON CONFLICT(one) DO UPDATE SET minute = excluded.minute")
            .bind(static_cast<std::int64_t>(minute))
            .run();
    });
}

} // namespace tarv
