// The run history as a user meets it: tarvex on a display with a window manager and a session
// bus that has a notification server, two events marked for catch-up that came due while it was
// not running, one whose command does not exist and one that prints and ends with status 3;
// tarvex-ctl reads the runs back.
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/history/history_store.h"
#include "tests/integration/dde/child_process.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

// A Once event for the local minute of the moment.
std::unique_ptr<CEvent> onceEvent(const std::string& title, const std::string& command, std::time_t moment) {
    // The pattern takes a twelve-hour clock with a meridiem: hour 0 becomes 12 AM, 12 stays 12 PM
    // and 15 becomes 3 PM. The seconds of the moment are dropped, so the event is due at the start
    // of that minute.
    const std::tm local = localTime(moment);
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    auto event = std::make_unique<CEvent>();
    event->m_strTitle = title;
    event->m_strCommand = command;
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions; the day of the month
    // already counts from 1.
    BuildPattern(event->m_time,
                 StartFields{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, hour, local.tm_min,
                             local.tm_hour >= 12 ? Meridiem::PM : Meridiem::AM},
                 "Once");
    return event;
}

class HistorySession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
        // The tarvex started later inherits this process's environment, so a value set where the
        // tests run would otherwise reach it.
        unsetenv("TARVEX_NOTIFY");
    }
    // Opens the same database file that tarvex uses, both to prepare it before the start and to
    // read it while tarvex runs. A failure is reported here and gives null, so callers assert the
    // pointer before using it.
    std::unique_ptr<HistoryStore> openHistory() {
        Result<std::unique_ptr<HistoryStore>> store =
            HistoryStore::open((m_data / "tarvex-history.db").string());
        EXPECT_TRUE(store.ok());
        return store ? std::move(store).value() : nullptr;
    }
    // A failed read gives an empty list instead of failing the test, so a caller that polls simply
    // tries again on its next round.
    std::vector<HistoryEntry> entries(HistoryStore& store) {
        Result<std::vector<HistoryEntry>> found = store.entries({});
        return found ? *found : std::vector<HistoryEntry>{};
    }

    // The order of these members matters: m_base is built from m_scratch and m_data from m_base,
    // and members are initialized in the order they are declared.
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
    const fs::path m_data{m_base / "data"};
};

TEST_F(HistorySession, MissedRunsAreCaughtUpRecordedAndFailuresNotified) {
    const std::string notifications = (m_base / "notifications.txt").string();
    // The server has to be up before tarvex starts, as the catch-up runs, and with them the
    // notifications, may come right after the start. It gets the file that the end of the test
    // reads.
    ServerProcess server({TARVEX_NOTIFICATION_SERVER, notifications});
    ASSERT_TRUE(server.ready());

    // Taken once so that all times below keep their distance. Tarvex was last seen 20 minutes ago
    // and the events were due 10 minutes ago, so both fall in the gap during which it was not
    // running.
    const std::time_t now = std::time(nullptr);
    CBaseData data;
    data.addEvent(onceEvent("Missing", "tarvex-no-such-command --now", now - 600));
    // Writes one line to each output stream and then exits with 3, so one run checks the captured
    // output, the order of the two streams and the exit status.
    data.addEvent(onceEvent("Exits", "echo some output; echo to stderr >&2; exit 3", now - 600));
    Result<std::vector<std::uint8_t>> stream = writeEventStream(data);
    ASSERT_TRUE(stream.ok());
    ASSERT_TRUE(files::writeFileAtomically((m_data / "tarvex.bin").string(),
                                           std::string(stream->begin(), stream->end()))
                    .ok());
    {
        // The block closes this store before tarvex starts, so everything is set up by the time
        // tarvex reads the database. The events are marked by title, which has to match the titles
        // given above.
        auto store = openHistory();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->setCatchUp("Missing", true).ok());
        ASSERT_TRUE(store->setCatchUp("Exits", true).ok());
        ASSERT_TRUE(store->setLastSeenMinute(now - 1200).ok());
    }

    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    session.startClient(TARVEX_PROGRAM);

    auto store = openHistory();
    ASSERT_TRUE(store);
    std::vector<HistoryEntry> found;
    ASSERT_TRUE(waitFor(
        [&] {
            // Each poll replaces the whole snapshot, and the last one stays in found for the
            // checks below. A run that failed to start counts as finished without an end, while a
            // started one has to wait for its end to be recorded; otherwise its status and output
            // could be read too early.
            found = entries(*store);
            return found.size() == 2 && std::all_of(found.begin(), found.end(), [](const HistoryEntry& e) {
                       return e.outcome == RunOutcome::Failed || e.end.has_value();
                   });
        },
        std::chrono::seconds(30)))
        << found.size() << " entries";
    // The order in which the store returns the two entries is not relied on; each is picked by its
    // title. Both references point into found, which must not change from here on.
    const HistoryEntry& missing = found[0].title == "Missing" ? found[0] : found[1];
    const HistoryEntry& exits = found[0].title == "Exits" ? found[0] : found[1];
    EXPECT_EQ(missing.outcome, RunOutcome::Failed);
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_TRUE(missing.catchUp);
    EXPECT_EQ(exits.outcome, RunOutcome::Started);
    // An assertion rather than an expectation, because the next lines read through the optional
    // end.
    ASSERT_TRUE(exits.end);
    EXPECT_EQ(exits.end->exitStatus, 3);
    // Standard output and standard error end up in one text, in the order in which the command
    // wrote them.
    EXPECT_EQ(exits.end->output, "some output\nto stderr\n");
    EXPECT_TRUE(exits.catchUp);

    ProgramRun listed = runProgram({TARVEX_CTL_PROGRAM, "history", "Exits", "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"title\": \"Exits\""), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"exit_status\": 3, "), std::string::npos) << listed.out;
    // In the JSON a newline appears as a backslash and an n, so the C++ literal needs a doubled
    // backslash.
    EXPECT_NE(listed.out.find("\"output\": \"some output\\nto stderr\\n\""), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"catch_up\": true"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("Missing"), std::string::npos) << "only the runs of the title";

    std::string shown;
    // Waited for on its own, since a notification may reach the server's file later than the run
    // reaches the history. In that file a tab stands between a notification's title and its text.
    EXPECT_TRUE(waitFor([&] {
        shown = readText(notifications);
        return shown.find(
                   "Tarvex Plus: Missing\tevent \"Missing\" could not run: No such file or directory") !=
                   std::string::npos &&
               shown.find("Tarvex Plus: Exits\tevent \"Exits\": its command ended with exit status 3") !=
                   std::string::npos;
    })) << shown;
    EXPECT_TRUE(fs::is_empty(m_data / "run-output")) << "the output file goes once its tail is kept";
    struct stat info {};
    ASSERT_EQ(stat((m_data / "tarvex-history.db").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: the owner may read and write,
    // and nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
} // namespace tarv::test
