/*
 * Checks the two halves of the history command: parseHistoryArguments turns its words into a
 * HistoryRequest, and historyListing renders the history file at a path as JSON or text. The first
 * is driven by a table; the second is run without a file and then on one written through
 * HistoryStore.
 */
#include "tools/ctl/history_command.h"

#include "tests/scheduler/engine/local_time_zone.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

namespace tarv::ctl {
namespace {

TEST(HistoryCommand, ReadsTitleFailedLimitAndJsonOnBothSidesOfTheLimit) {
    // In an accepted row a limit of 0 means that none was given. A typed 0 is refused, so the two
    // cannot be confused. The fields after ok count only in accepted rows.
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        const char* title; // nullptr: none
        bool failed;
        std::size_t limit;
        bool json;
    } cases[] = {
        {{}, true, nullptr, false, 0, false},
        {{"Backup", "--failed", "--json"}, true, "Backup", true, 0, true},
        {{"--limit", "1"}, true, nullptr, false, 1, false},
        {{"--limit=10000"}, true, nullptr, false, 10000, false},
        {{"--limit", "0"}, false, nullptr, false, 0, false},
        {{"--limit=10001"}, false, nullptr, false, 0, false},
        {{"--limit", "-1"}, false, nullptr, false, 0, false},
        {{"--limit", "5x"}, false, nullptr, false, 0, false},
        {{"--limit"}, false, nullptr, false, 0, false},
        {{"a", "b"}, false, nullptr, false, 0, false},
        {{"--verbose"}, false, nullptr, false, 0, false},
        {{"--", "--json"}, true, "--json", false, 0, false},
    };
    for (const Case& c : cases) {
        Result<HistoryRequest> request = parseHistoryArguments(c.arguments);
        ASSERT_EQ(request.ok(), c.ok) << ::testing::PrintToString(c.arguments);
        if (!c.ok)
            continue;
        // A null title becomes nullopt, which keeps "no title given" apart from an empty title.
        EXPECT_EQ(request->query.title, c.title ? std::optional<std::string>(c.title) : std::nullopt);
        EXPECT_EQ(request->query.failedOnly, c.failed);
        EXPECT_EQ(request->query.limit, c.limit);
        EXPECT_EQ(request->json, c.json);
    }
}

TEST(HistoryCommand, ListsTheFileNewestFirstAndNothingWithoutOne) {
    test::ScopedTimeZone zone("UTC");
    test::ScratchDirectory scratch;
    const std::string path = scratch.file("tarvex-history.db");
    HistoryRequest json;
    json.json = true;
    // Without a file, JSON still gives a complete empty array, while the text is empty. Neither is
    // an error.
    EXPECT_EQ(*historyListing(json, path), "[]\n");
    EXPECT_EQ(*historyListing(HistoryRequest{}, path), "");
    {
        // The block closes the store before the listing reads the file.
        auto store = std::move(HistoryStore::open(path)).value();
        HistoryEntry entry;
        entry.title = "Exits";
        entry.command = "exit 3";
        // This is midnight UTC on 1 January 2026; the expected texts show it in local time and so
        // depend on the zone set above.
        entry.startedAt = 1767225600;
        Result<std::int64_t> id = store->record(entry);
        // The entry ends with exit status 3, no signal, 7 milliseconds and its output, which
        // reappear in the JSON below.
        ASSERT_TRUE(id && store->complete(*id, RunEnd{3, std::nullopt, 7, "out\n"}).ok());
        // The reused entry keeps its command and start time, so both runs start in the same
        // second. It is never completed.
        entry.title = "Other";
        ASSERT_TRUE(store->record(entry).ok());
    }
    json.query.title = "Exits";
    EXPECT_EQ(*historyListing(json, path),
              "[\n  {\"title\": \"Exits\", \"command\": \"exit 3\", \"started_at\": \"2026-01-01T00:00:00\", "
              "\"outcome\": \"started\", \"error\": null, \"exit_status\": 3, \"signal\": null, "
              "\"duration_ms\": 7, \"output\": \"out\\n\", \"catch_up\": false}\n]\n");
    HistoryRequest text;
    text.query.limit = 1;
    // With a limit of 1 only the later record is left, though both started together, and with no
    // end recorded it shows as running.
    EXPECT_EQ(*historyListing(text, path), "2026-01-01 00:00:00  started, running  Other\n");
}

} // namespace
} // namespace tarv::ctl
