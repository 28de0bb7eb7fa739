/*
 * Checks how the event log is read, cut into entries and cleared. The text is split into lines,
 * and every four lines form one entry: title, command, date and time. Because entries are found by
 * counting alone, one additional line shifts all that follow. The file tests build on this framing
 * by loading real files from a scratch directory, at the size limit and around a clear.
 */
#include "scheduler/dialogs/log_lines.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarv::test {

namespace {

// Builds one complete entry of four lines, each closed by the given line end, so records can
// simply be joined.
std::string record(const std::string& title, const std::string& command, const char* lineEnd = "\r\n") {
    return title + lineEnd + command + lineEnd + "07/10/95" + lineEnd + "09:00 AM" + lineEnd;
}

// Copies the views of an entry into strings, so that it can be compared with a list of literals.
std::vector<std::string> entryTexts(const LogLines& log, std::size_t index) {
    std::vector<std::string> texts;
    for (std::string_view line : log.entry(index))
        texts.emplace_back(line);
    return texts;
}

TEST(LogLines, FourLinesMakeAnEntryWhateverTheLineEnd) {
    for (const char* lineEnd : {"\r\n", "\n"}) {
        LogLines log =
            frameLog(record("Backup", "C:\\BACKUP.BAT", lineEnd) + record("Mail", "mutt", lineEnd));
        ASSERT_EQ(log.entryCount(), 2u);
        EXPECT_EQ(log.entryStarts, (std::vector<std::size_t>{0, 4}));
        EXPECT_EQ(entryTexts(log, 0),
                  (std::vector<std::string>{"Backup", "C:\\BACKUP.BAT", "07/10/95", "09:00 AM"}));
        EXPECT_EQ(entryTexts(log, 1)[0], "Mail");
    }
}

TEST(LogLines, EmptyTextHasNoEntries) {
    EXPECT_EQ(frameLog("").entryCount(), 0u);
}

TEST(LogLines, ALineLongerThanTheLimitIsSplitAndShiftsTheFraming) {
    struct Case {
        std::size_t titleLength;
        std::size_t entries;
    };
    // Two records; a title of 399 characters makes nine lines, so a third entry begins.
    const Case cases[] = {{397, 2}, {398, 2}, {399, 3}};
    for (const Case& c : cases) {
        std::string title(c.titleLength, 'T');
        LogLines log = frameLog(record(title, "first") + record("Second", "second"));
        ASSERT_EQ(log.entryCount(), c.entries) << c.titleLength;
        if (c.entries == 2) {
            EXPECT_EQ(log.lines[0], title);
            EXPECT_EQ(log.lines[4], "Second");
            continue;
        }
        // No character is lost at the split.
        EXPECT_EQ(entryTexts(log, 0),
                  (std::vector<std::string>{std::string(398, 'T'), "T", "first", "07/10/95"}));
        EXPECT_EQ(entryTexts(log, 1), (std::vector<std::string>{"09:00 AM", "Second", "second", "07/10/95"}));
        // Nine lines fill two entries and leave one over, so three empty lines bring the last
        // entry up to four.
        EXPECT_EQ(entryTexts(log, 2), (std::vector<std::string>{"09:00 AM", "", "", ""}));
    }
}

TEST(LogLines, AnEntryCutShortAtTheEndGetsEmptyLines) {
    LogLines log = frameLog(record("Backup", "b") + "Half\r\ncommand");
    ASSERT_EQ(log.entryCount(), 2u);
    EXPECT_EQ(entryTexts(log, 1), (std::vector<std::string>{"Half", "command", "", ""}));
    // Six lines were read. The two empty ones are really added to the list, so every entry can be
    // read as four lines.
    EXPECT_EQ(log.lines.size(), 8u);
}

TEST(LogLines, AMissingOrUnreadableLogIsEmptyAndAnOversizedOneTooLarge) {
    ScratchDirectory directory;
    EXPECT_EQ(loadLog(directory.file("tarvex.log")).failure, LogLoadFailure::Missing);
    EXPECT_EQ(loadLog(directory.path()).failure, LogLoadFailure::Missing);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // load must therefore turn it down without waiting, or the test would hang.
    ASSERT_EQ(mkfifo(directory.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(loadLog(directory.file("fifo")).failure, LogLoadFailure::Missing);

    struct Case {
        std::size_t bytes;
        std::optional<LogLoadFailure> failure;
    };
    // The limit itself still loads, and one byte more is refused.
    const Case cases[] = {{kLogDisplayLimit, std::nullopt}, {kLogDisplayLimit + 1, LogLoadFailure::TooLarge}};
    for (const Case& c : cases) {
        std::string text;
        while (text.size() < c.bytes)
            text += record("Backup", "C:\\BACKUP.BAT");
        // The loop stops at or just past the wanted size, and this cuts the text to the exact
        // byte, usually in the middle of a record.
        text.resize(c.bytes, 'x');
        std::string path = directory.file("big.log");
        test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        LogLoad load = loadLog(path);
        EXPECT_EQ(load.failure, c.failure) << c.bytes;
        if (!c.failure) {
            // Makes sure that a log at the limit is really framed, not just reported as loaded.
            EXPECT_GT(load.log.entryCount(), 1000u);
        }
    }
}

TEST(LogLines, ClearEmptiesTheFileAndKeepsIt) {
    ScratchDirectory directory;
    std::string path = directory.file("tarvex.log");
    std::string text = record("Backup", "b");
    test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(loadLog(path).log.entryCount(), 1u);
    // The same file is emptied in place: its other names, its mode and whoever holds it open
    // see the empty log.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string otherName = directory.file("tarvex.log.link");
    // A hard link tells emptying from replacing: if a new file took over the first name, this
    // second name would still show the old text.
    ASSERT_EQ(link(path.c_str(), otherName.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(clearLog(path).ok());
    EXPECT_EQ(test::readText(path), "");
    EXPECT_EQ(test::readText(otherName), "");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    LogLoad load = loadLog(path);
    // An emptied log loads without failure and has no entries, unlike a missing one, which reports
    // Missing.
    EXPECT_FALSE(load.failure);
    EXPECT_EQ(load.log.entryCount(), 0u);

    // A log that went meanwhile is made anew, empty.
    std::string gone = directory.file("gone.log");
    ASSERT_TRUE(clearLog(gone).ok());
    EXPECT_EQ(test::readText(gone), "");
}

} // namespace

} // namespace tarv::test
