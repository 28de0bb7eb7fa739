/*
 * Exercises the run history store on real files, from recording and selecting runs to trimming
 * them, replacing a damaged file and keeping settings from one open to the next. Recording returns
 * an id, which is then used to complete a started run, and queries give the runs back newest
 * first. Each test opens its store in its own scratch directory, so nothing carries over between
 * tests and row ids can be predicted.
 */
#include "scheduler/history/history_store.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarv {
namespace {

using test::ScratchDirectory;

// Reports a failed open through EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller gets null then, and must assert on the pointer before using it.
std::unique_ptr<HistoryStore> openStore(const std::string& path) {
    Result<std::unique_ptr<HistoryStore>> store = HistoryStore::open(path);
    EXPECT_TRUE(store.ok()) << (store ? "" : store.error().message);
    return store ? std::move(*store) : nullptr;
}

// Gives every entry the same start time, so the newest-first order the tests expect has to come
// from the order of recording.
HistoryEntry entry(std::string title, RunOutcome outcome, std::string error = {}) {
    HistoryEntry made;
    made.title = std::move(title);
    // Reads made.title because the parameter has just been moved from.
    made.command = "cmd-" + made.title;
    made.startedAt = 1700000000;
    made.outcome = outcome;
    made.error = std::move(error);
    return made;
}

std::vector<std::string> titles(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> found;
    for (const HistoryEntry& one : entries)
        found.push_back(one.title);
    return found;
}

// Entries are compared from the newest back, so list[0] is the last one recorded and list[6] the
// first.
TEST(HistoryStore, KeepsEachOutcomeAndTheEndOfAStartedProgram) {
    ScratchDirectory scratch;
    auto store = openStore(scratch.file("tarvex-history.db"));
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->record(entry("raised", RunOutcome::Raised)).ok());
    ASSERT_TRUE(store->record(entry("special", RunOutcome::Special)).ok());
    ASSERT_TRUE(store->record(entry("cannot", RunOutcome::Failed, "No such file or directory")).ok());
    Result<std::int64_t> three = store->record(entry("exits 3", RunOutcome::Started));
    Result<std::int64_t> missing = store->record(entry("not found", RunOutcome::Started));
    Result<std::int64_t> killed = store->record(entry("killed", RunOutcome::Started));
    HistoryEntry caughtUp = entry("caught up", RunOutcome::Started);
    caughtUp.catchUp = true;
    Result<std::int64_t> fine = store->record(caughtUp);
    // The ids are dereferenced below, so a failed record must stop the test here.
    ASSERT_TRUE(three && missing && killed && fine);
    ASSERT_TRUE(store->complete(*three, RunEnd{3, std::nullopt, 12, "some output\n"}).ok());
    // Recorded as Started, but a shell's exit status 127 means the command was not found, so this
    // run is expected back as Failed with an error text of its own.
    ASSERT_TRUE(store->complete(*missing, RunEnd{127, std::nullopt, 1, "sh: 1: nosuch: not found\n"}).ok());
    // A run ended by a signal has a signal number and no exit status; the other ends here have it
    // the other way round.
    ASSERT_TRUE(store->complete(*killed, RunEnd{std::nullopt, 9, 40, ""}).ok());
    ASSERT_TRUE(store->complete(*fine, RunEnd{0, std::nullopt, 5, ""}).ok());

    Result<std::vector<HistoryEntry>> all = store->entries({});
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(titles(*all), (std::vector<std::string>{"caught up", "killed", "not found", "exits 3", "cannot",
                                                      "special", "raised"}));
    const auto& list = *all;
    EXPECT_TRUE(list[0].catchUp);
    EXPECT_FALSE(list[1].catchUp);
    EXPECT_EQ(list[1].end->signal, 9);
    EXPECT_EQ(list[1].end->exitStatus, std::nullopt);
    EXPECT_EQ(list[2].outcome, RunOutcome::Failed);
    EXPECT_EQ(list[2].error, "command not found (exit status 127)");
    EXPECT_EQ(list[3].outcome, RunOutcome::Started);
    EXPECT_EQ(list[3].command, "cmd-exits 3");
    EXPECT_EQ(list[3].end->exitStatus, 3);
    EXPECT_EQ(list[3].end->durationMs, 12);
    EXPECT_EQ(list[3].end->output, "some output\n");
    EXPECT_EQ(list[4].outcome, RunOutcome::Failed);
    EXPECT_EQ(list[4].error, "No such file or directory");
    // The program was not started, so there is no end to read.
    EXPECT_FALSE(list[4].end);
    EXPECT_EQ(list[5].outcome, RunOutcome::Special);
    EXPECT_EQ(list[6].outcome, RunOutcome::Raised);
    EXPECT_EQ(list[6].startedAt, 1700000000);
}

// Ids count up from 1 in a new file. The first five runs alternate, so a has 1, 3 and 5 and b has
// 2 and 4; the failed b is 6 and the a that exits with 1 is 7.
TEST(HistoryStore, SelectsByTitleFailureAndNumber) {
    ScratchDirectory scratch;
    auto store = openStore(scratch.file("h.db"));
    ASSERT_TRUE(store);
    for (const char* title : {"a", "b", "a", "b", "a"})
        ASSERT_TRUE(store->record(entry(title, RunOutcome::Started)).ok());
    ASSERT_TRUE(store->record(entry("b", RunOutcome::Failed, "Permission denied")).ok());
    // This run did start, yet its non-zero exit status makes it count as failed: failedOnly with
    // no title gives 7 and 6.
    Result<std::int64_t> nonZero = store->record(entry("a", RunOutcome::Started));
    ASSERT_TRUE(nonZero && store->complete(*nonZero, RunEnd{1, std::nullopt, 0, ""}).ok());

    struct Case {
        const char* title; // nullptr: any
        bool failedOnly;
        std::size_t limit;
        // Expected ids, newest first. A limit of 0 means no limit, and a limit of 2 on title a
        // keeps 7 and 5. The title with quotes in it matches nothing, because a title is compared
        // as a plain value.
        std::vector<std::int64_t> ids;
    } cases[] = {
        {"a", false, 0, {7, 5, 3, 1}}, {"a", false, 2, {7, 5}},        {nullptr, true, 0, {7, 6}},
        {"b", true, 0, {6}},           {"a' OR '1'='1", false, 0, {}}, {nullptr, false, 1, {7}},
    };
    for (const Case& one : cases) {
        HistoryQuery query;
        if (one.title)
            query.title = one.title;
        query.failedOnly = one.failedOnly;
        query.limit = one.limit;
        Result<std::vector<HistoryEntry>> found = store->entries(query);
        ASSERT_TRUE(found.ok());
        std::vector<std::int64_t> ids;
        for (const HistoryEntry& e : *found)
            ids.push_back(e.id);
        EXPECT_EQ(ids, one.ids) << (one.title ? one.title : "(any)") << " " << one.failedOnly;
    }
}

TEST(HistoryStore, KeepsTheLastTenThousandRuns) {
    ScratchDirectory scratch;
    auto store = openStore(scratch.file("h.db"));
    ASSERT_TRUE(store);
    // Fills the store exactly to its limit. The titles are the recording numbers, so the oldest
    // entry left shows how much was dropped.
    for (std::size_t i = 1; i <= kKeptRuns; ++i)
        ASSERT_TRUE(store->record(entry(std::to_string(i), RunOutcome::Started)).ok());
    Result<std::vector<HistoryEntry>> full = store->entries({});
    ASSERT_TRUE(full.ok());
    ASSERT_EQ(full->size(), kKeptRuns);
    EXPECT_EQ(full->back().title, "1");

    // One run over the limit pushes out just the oldest: the size stays the same and the last
    // entry goes from 1 to 2.
    ASSERT_TRUE(store->record(entry("one more", RunOutcome::Started)).ok());
    Result<std::vector<HistoryEntry>> after = store->entries({});
    ASSERT_TRUE(after.ok());
    ASSERT_EQ(after->size(), kKeptRuns);
    EXPECT_EQ(after->front().title, "one more");
    EXPECT_EQ(after->back().title, "2");
}

// With N as the limit, the third case is N + 1 bytes long, and a plain cut would begin with A9,
// the second half of a character. That byte is dropped too, leaving N - 1. The fourth is N + 2
// bytes, so the cut removes just "ab" and the three-byte character stays whole.
TEST(HistoryStore, OutputKeepsItsLastBytesWithoutHalfACharacter) {
    const std::string exact(kKeptOutputBytes, 'x');
    struct Case {
        std::string output;
        std::string kept;
    } cases[] = {
        {exact, exact},
        {"A" + exact, exact},
        {"\xC3\xA9" + std::string(kKeptOutputBytes - 1, 'y'), std::string(kKeptOutputBytes - 1, 'y')},
        {"ab\xE2\x82\xAC" + std::string(kKeptOutputBytes - 3, 'z'),
         "\xE2\x82\xAC" + std::string(kKeptOutputBytes - 3, 'z')},
    };
    ScratchDirectory scratch;
    auto store = openStore(scratch.file("h.db"));
    ASSERT_TRUE(store);
    for (const Case& one : cases) {
        Result<std::int64_t> id = store->record(entry("out", RunOutcome::Started));
        ASSERT_TRUE(id && store->complete(*id, RunEnd{0, std::nullopt, 0, one.output}).ok());
        // A limit of 1 fetches the newest run, which is the one completed just above.
        Result<std::vector<HistoryEntry>> found = store->entries({std::nullopt, false, 1});
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(found->front().end->output, one.kept);
    }
}

TEST(HistoryStore, MovesADamagedFileAsideAndBeginsAnew) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("tarvex-history.db");
    // No part of this content is a usable database, so the damage is noticed while opening.
    test::writeBytes(path, std::vector<std::uint8_t>(8192, 0x5A));
    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->movedAside(), path + ".damaged");
    // The damaged file is kept byte for byte under its new name.
    EXPECT_EQ(test::readBytes(path + ".damaged"), std::vector<std::uint8_t>(8192, 0x5A));
    ASSERT_TRUE(store->record(entry("after", RunOutcome::Started)).ok());
    Result<std::vector<HistoryEntry>> found = store->entries({});
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(titles(*found), std::vector<std::string>{"after"});
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The replacement file can be read and written by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(HistoryStore, DamageFoundLaterStartsANewFile) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("h.db");
    auto store = openStore(path);
    ASSERT_TRUE(store);
    // Enough runs to spread over several pages, so that there is something to damage after the
    // first 4096 bytes.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(store->record(entry("before", RunOutcome::Started)).ok());
    // The store is closed before the file is changed underneath it, so the next open has to read
    // the damaged bytes.
    store.reset();
    // The schema on the first page stays readable; the pages of the runs do not.
    std::vector<std::uint8_t> bytes = test::readBytes(path);
    ASSERT_GT(bytes.size(), 8192u);
    std::fill(bytes.begin() + 4096, bytes.end(), 0xFF);
    test::writeBytes(path, bytes);
    store = openStore(path);
    ASSERT_TRUE(store);
    // Opening succeeds and sees nothing wrong. The first query meets the damage, moves the file
    // aside and still succeeds with an empty list, so a caller must look at movedAside() after
    // later calls too, not just after open.
    EXPECT_TRUE(store->movedAside().empty());
    Result<std::vector<HistoryEntry>> found = store->entries({});
    ASSERT_TRUE(found.ok()) << found.error().message;
    EXPECT_TRUE(found->empty());
    EXPECT_EQ(store->movedAside(), path + ".damaged");
    EXPECT_TRUE(store->record(entry("after", RunOutcome::Started)).ok());
}

TEST(HistoryStore, CatchUpAndTheLastSeenMinuteLastAcrossOpens) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("h.db");
    {
        // The inner scope closes this store, so the values checked further down come from the
        // file.
        auto store = openStore(path);
        ASSERT_TRUE(store);
        // A minute that was not set yet is a successful result holding no value, which differs
        // from a failed read.
        Result<std::optional<std::time_t>> none = store->lastSeenMinute();
        ASSERT_TRUE(none.ok());
        EXPECT_EQ(*none, std::nullopt);
        ASSERT_TRUE(store->setCatchUp("Backup", true).ok());
        // Setting the same title twice must leave it listed once.
        ASSERT_TRUE(store->setCatchUp("Backup", true).ok());
        ASSERT_TRUE(store->setCatchUp("Mail", true).ok());
        ASSERT_TRUE(store->setCatchUp("Mail", false).ok());
        // Clearing a title that was not set is no error.
        ASSERT_TRUE(store->setCatchUp("Never set", false).ok());
        ASSERT_TRUE(store->setLastSeenMinute(1700000040).ok());
        ASSERT_TRUE(store->setLastSeenMinute(1700000100).ok());
    }
    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(*store->catchUp("Backup"), true);
    // Titles are matched with regard to case.
    EXPECT_EQ(*store->catchUp("backup"), false);
    EXPECT_EQ(*store->catchUp("Mail"), false);
    EXPECT_EQ(*store->catchUpTitles(), std::vector<std::string>{"Backup"});
    EXPECT_EQ(*store->lastSeenMinute(), std::optional<std::time_t>(1700000100));
}

} // namespace
} // namespace tarv
