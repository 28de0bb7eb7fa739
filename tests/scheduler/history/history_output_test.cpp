/*
 * Compares the JSON and plain text forms of the run history with whole expected strings, so a
 * change in key order, spacing or line ends fails as well. The entries are built by hand and
 * passed straight to the formatting functions, with no store involved. One test covers the
 * escaping of single strings, the other the layout of whole entries.
 */
#include "scheduler/history/history_output.h"

#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(HistoryOutput, JsonStringsEscapeAndReplaceWhatIsNotUtf8) {
    struct Case {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
        {std::string("\x01\x7f", 2), "\"\\u0001\\u007f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\xC3", "\"\\ufffd\""},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xFF"
         "ok",
         "\"\\ufffdok\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

TEST(HistoryOutput, EachEntryIsAnObjectWithItsEndOrNulls) {
    // The expected texts hold clock times in UTC, so the zone is fixed while the test runs.
    test::ScopedTimeZone zone("UTC");
    HistoryEntry failed;
    failed.title = "Missing";
    failed.command = "nosuch";
    failed.startedAt = 1767225600; // 2026-01-01 00:00:00
    failed.outcome = RunOutcome::Failed;
    failed.error = "No such file or directory";
    HistoryEntry ended;
    ended.title = "Exits";
    ended.command = "echo hi; exit 3";
    // Sixty seconds after the failed entry, hence 00:01:00 in the expected texts.
    ended.startedAt = 1767225660;
    ended.catchUp = true;
    ended.end = RunEnd{3, std::nullopt, 12, "hi\n"};
    EXPECT_EQ(historyJson({}), "[]\n");
    EXPECT_EQ(
        historyJson({ended, failed}),
        "[\n"
        "  {\"title\": \"Exits\", \"command\": \"echo hi; exit 3\", \"started_at\": \"2026-01-01T00:01:00\", "
        "\"outcome\": \"started\", \"error\": null, \"exit_status\": 3, \"signal\": null, \"duration_ms\": "
        "12, "
        "\"output\": \"hi\\n\", \"catch_up\": true},\n"
        "  {\"title\": \"Missing\", \"command\": \"nosuch\", \"started_at\": \"2026-01-01T00:00:00\", "
        "\"outcome\": \"failed\", \"error\": \"No such file or directory\", \"exit_status\": null, "
        "\"signal\": null, \"duration_ms\": null, \"output\": null, \"catch_up\": false}\n"
        "]\n");
    // The failed entry has no end, so its line shows no duration and no output follows it.
    EXPECT_EQ(historyText({ended, failed}),
              "2026-01-01 00:01:00  started, status 3 (catch-up)  12 ms  Exits\n"
              "    hi\n"
              "2026-01-01 00:00:00  failed: No such file or directory  Missing\n");
}

} // namespace
} // namespace tarv
