/*
 * Checks the event file at three levels. The stream tests build byte strings by hand, compare them
 * with what writeEventStream makes, or feed them to readEventStream and expect a certain
 * ArchiveError. The file tests run SaveAll and LoadAll of EventFile in a scratch directory and
 * look at the returned message, the modified flag, the bytes on disk and the names left in the
 * folder. The range tests go through readEventFile, which refuses values that the bare stream
 * reader takes. Saving depends on m_bModified, which the tests set by hand because adding an event
 * does not.
 */
#include "scheduler/engine/event_file.h"

#include "scheduler/engine/base_data.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <linux/capability.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarv::test {

namespace {

// Reads numbers in base 16, split at white space, one byte each. Where string literals are joined,
// a space has to stand between them: "FF" joined to "00" would be the single number 0xFF00, and
// the cast would keep just 00. A token with no number in it makes std::stoul throw.
std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in{std::string(text)};
    std::string byte;
    while (in >> byte)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return bytes;
}

// Takes the left side by value, so a chain such as hex(...) + ascii(...) + hex(...) hands one
// growing buffer along instead of copying it at each step.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> left, const std::vector<std::uint8_t>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Adds neither a length nor a closing zero. The caller writes the length itself: one byte 06
// before the text "Backup", but two bytes 06 00 before the class name "CEvent".
std::vector<std::uint8_t> ascii(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A class is introduced at its first use: the tag FF FF, the schema 01 00, the name length 06 00
// and the name, 12 bytes together. Later objects of the class give its index instead, such as 01
// 80.
const std::vector<std::uint8_t> kNewEventClass = hex("FF FF 01 00 06 00") + ascii("CEvent");
const std::vector<std::uint8_t> kNewMacroClass = hex("FF FF 01 00 06 00") + ascii("CMacro");
// The fields of a freshly made event: all zero but the frequency (-1), empty texts.
const std::vector<std::uint8_t> kFreshEventFields =
    hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF"
        " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

// The reference event: 10 July 1995, 9:00, with minute, second and PM flag left at their zero
// defaults. Its time has to stay within what readEventFile accepts, because the range test changes
// one field at a time and blames that field for a refusal. The same test expects the title
// "Backup" in the message.
std::unique_ptr<CEvent> backupEvent() {
    auto event = std::make_unique<CEvent>();
    event->m_strTitle = "Backup";
    event->m_strCommand = "C:\\BACKUP.BAT";
    event->m_time.m_nYear = 1995;
    event->m_time.m_nMonth = 7;
    event->m_time.m_nDay = 10;
    event->m_time.m_nHour = 9;
    event->m_time.m_nFrequency = 1;
    event->m_time.m_dwDays = 0xFFFFFFFF;
    return event;
}

// An empty comment still takes one byte in the stream. The macro "M1" in slot 1 is written as 02
// 4D 31, then 00 for the comment, then 01 00 00 00 for the slot.
std::unique_ptr<CMacro> macro(std::string name, std::int32_t slot, std::string comment = {}) {
    auto entry = std::make_unique<CMacro>();
    entry->m_strName = std::move(name);
    entry->m_strComment = std::move(comment);
    entry->m_nSlot = slot;
    return entry;
}

std::vector<std::uint8_t> streamOf(CBaseData& data) {
    Result<std::vector<std::uint8_t>> bytes = writeEventStream(data);
    // EXPECT and not ASSERT, since gtest's ASSERT returns without a value and cannot stand in a
    // function that has to return one. A failed write is recorded here, and the caller goes on
    // with an empty stream.
    EXPECT_TRUE(bytes) << bytes.error().message;
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// A root with something in every field, for round trips and damage.
void fillVariedRoot(CBaseData& data) {
    auto first = backupEvent();
    // Too long for a one-byte length, so this title brings the FF form of the length into each
    // test that uses this root.
    first->m_strTitle = std::string(300, 'T');
    first->m_strDescription = "line one\r\nline two";
    first->m_strMacro = "Login";
    first->m_bWarning = 1;
    first->m_time.m_nPM = 1;
    // Bits 1 to 5 of the mask.
    first->m_time.m_dwWeekdays = 0x3E;
    first->m_time.m_bHourly = 1;
    data.addEvent(std::move(first));
    auto second = std::make_unique<CEvent>();
    second->m_strTitle = "Reboot";
    second->m_strCommand = ":Restart Computer";
    second->m_bDisabled = 1;
    // This start sits on upper limits that readEventFile accepts (2037, 12, 31, hour 12, minute
    // 59). Going beyond them would make the load tests that use this root fail.
    second->m_time.m_nYear = 2037;
    second->m_time.m_nMonth = 12;
    second->m_time.m_nDay = 31;
    second->m_time.m_nHour = 12;
    second->m_time.m_nMinute = 59;
    second->m_time.m_bYearly = 1;
    // Sets bits 31 and 0, so a mask that lost its top bit on the way would be noticed.
    second->m_time.m_dwMonths = 0x80000001;
    data.addEvent(std::move(second));
    data.addMacro(macro("Login", 3, "types the password"));
    // A negative slot and an empty comment, to show that the slot is stored as a signed number.
    data.addMacro(macro("Empty", -2));
}

// Pins the layout of a single event byte by byte. The 99 bytes are 2 for the event count, 12 for
// the class, 52 for the time, 7 for the title, 1 for the empty description, 14 for the command, 9
// zero bytes for the rest of the event and 2 for the macro count. Numbers are little-endian: CB 07
// 00 00 is 1995. The frequency is at offset 28 of the time.
TEST(EventStream, WritesTheDocumentedExample) {
    CBaseData data;
    data.addEvent(backupEvent());
    std::vector<std::uint8_t> expected =
        hex("01 00") + kNewEventClass +
        hex("CB 07 00 00 07 00 00 00 0A 00 00 00 00 00 00 00 09 00 00 00 00 00 00 00 00 00 00 00"
            " 01 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00") +
        hex("06") + ascii("Backup") + hex("00 0D") + ascii("C:\\BACKUP.BAT") +
        hex("00 00 00 00 00 00 00 00 00") + hex("00 00");
    std::vector<std::uint8_t> written = streamOf(data);
    EXPECT_EQ(written.size(), 99u);
    EXPECT_EQ(written, expected);

    // Without objects no class is introduced, and only the two 16-bit counts remain, events first
    // and macros second.
    CBaseData empty;
    EXPECT_EQ(streamOf(empty), hex("00 00 00 00"));
}

// A short text has one length byte. The byte FF announces a 16-bit length behind it, so 300, which
// is 0x012C, becomes FF 2C 01.
TEST(EventStream, LongTextsTakeAWordLength) {
    CBaseData data;
    auto event = std::make_unique<CEvent>();
    event->m_strTitle = std::string(300, 'x');
    data.addEvent(std::move(event));
    std::vector<std::uint8_t> written = streamOf(data);
    // Count, class, the 52 bytes of the time, then the title.
    std::size_t title = 2 + kNewEventClass.size() + 52;
    // ASSERT, because the checks below index up to title + 303 and would read past the end of a
    // shorter vector.
    ASSERT_GT(written.size(), title + 3 + 300);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + title, written.begin() + title + 3),
              hex("FF 2C 01"));
    EXPECT_EQ(written[title + 3 + 299], 'x');
    EXPECT_EQ(written[title + 3 + 300], 0x00) << "the empty description follows the 300 bytes";

    // The edges of both forms: 255 cannot be a one-byte length because FF is the marker, and
    // 0xFFFE is the longest length the writer accepts.
    for (std::size_t length : {std::size_t{254}, std::size_t{255}, std::size_t{0xFFFE}}) {
        data.m_events.front()->m_strTitle.assign(length, 'y');
        auto back = readEventStream(streamOf(data));
        ASSERT_TRUE(back) << length;
        EXPECT_EQ(back->events.front()->m_strTitle.size(), length);
    }
    // One character more, and the whole write fails. The text is not cut to fit.
    data.m_events.front()->m_strTitle.assign(0xFFFF, 'z');
    Result<std::vector<std::uint8_t>> tooLong = writeEventStream(data);
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error().message, describe(ArchiveError::TextTooLong));
}

// Classes and objects draw their numbers from the same counter, which starts at 1. Here CMacro
// gets 1 and M1 gets 2, so M2 names its class with 01 80, which is 0x8000 plus index 1.
TEST(EventStream, OneIndexCounterRunsOverBothLists) {
    CBaseData macrosOnly;
    macrosOnly.addMacro(macro("M1", 1));
    macrosOnly.addMacro(macro("M2", 2));
    EXPECT_EQ(streamOf(macrosOnly), hex("00 00 02 00") + kNewMacroClass + hex("02 4D 31 00 01 00 00 00") +
                                        hex("01 80 02 4D 32 00 02 00 00 00"));

    // CEvent gets 1 and the three events 2, 3 and 4, so CMacro becomes 5 and the second macro
    // refers to it with 05 80. A counter that started afresh for the macros would give 01 80 here.
    CBaseData data;
    for (int i = 0; i < 3; ++i)
        data.addEvent(std::make_unique<CEvent>());
    data.addMacro(macro("A", 1));
    data.addMacro(macro("B", 2));
    EXPECT_EQ(streamOf(data), hex("03 00") + kNewEventClass + kFreshEventFields + hex("01 80") +
                                  kFreshEventFields + hex("01 80") + kFreshEventFields + hex("02 00") +
                                  kNewMacroClass + hex("01 41 00 01 00 00 00") +
                                  hex("05 80 01 42 00 02 00 00 00"));
}

TEST(EventStream, AFileNeedingMoreThanTheLastIndexCannotBeWritten) {
    // "CEvent" takes index 1, so 32765 events use every index up to 32766.
    CBaseData data;
    for (int i = 0; i < 32765; ++i)
        data.addEvent(std::make_unique<CEvent>());
    auto full = writeEventStream(data);
    ASSERT_TRUE(full);
    auto back = readEventStream(*full);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->events.size(), 32765u);

    // The macro needs two more indexes, one for the class CMacro and one for itself, and none is
    // left.
    data.addMacro(macro("one too many", 1));
    Result<std::vector<std::uint8_t>> withMacro = writeEventStream(data);
    ASSERT_FALSE(withMacro);
    EXPECT_EQ(withMacro.error().message, describe(ArchiveError::TooManyObjects));
    // Takes the macro out again, so that the next refusal is due to the extra event alone, which
    // would need index 32767.
    data.m_macros.clear();
    data.addEvent(std::make_unique<CEvent>());
    Result<std::vector<std::uint8_t>> withEvent = writeEventStream(data);
    ASSERT_FALSE(withEvent);
    EXPECT_EQ(withEvent.error().message, describe(ArchiveError::TooManyObjects));
}

// Compares by writing: the lists read back go into a second root, and both roots have to give the
// same bytes. A field that the stream does not carry cannot show up in that comparison, so such a
// field needs a check of its own.
TEST(EventStream, ReadsBackEveryField) {
    CBaseData data;
    fillVariedRoot(data);
    // Set to show that this flag is not stored: the copy has 0 further down, although both streams
    // are equal.
    data.m_events.front()->m_bWarningOpen = 1;
    auto back = readEventStream(streamOf(data));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->events.size(), 2u);
    ASSERT_EQ(back->macros.size(), 2u);
    CBaseData copy;
    copy.m_events = std::move(back->events);
    copy.m_macros = std::move(back->macros);
    EXPECT_EQ(streamOf(copy), streamOf(data));
    EXPECT_EQ(copy.m_events.front()->m_bWarningOpen, 0);
    EXPECT_EQ(copy.m_events.front()->m_strDescription, "line one\r\nline two");
    EXPECT_EQ(copy.m_events[1]->m_time.m_dwMonths, 0x80000001u);
    // The second event does not set a frequency, so this is the default of -1 coming back as a
    // signed value.
    EXPECT_EQ(copy.m_events[1]->m_time.m_nFrequency, -1);
    EXPECT_EQ(copy.m_macros[1]->m_nSlot, -2);
}

// The count announces three records: a new event, which gets index 2, the tag 02 00 that refers
// back to it, and the tag 00 00 for no object. Two events come out. The last 00 00 is the macro
// count.
TEST(EventStream, RecordsOurWriterNeverMakesStillRead) {
    // A repeated object becomes a copy of its own; a "no object" record leaves no hole.
    std::vector<std::uint8_t> bytes =
        hex("03 00") + kNewEventClass + kFreshEventFields + hex("02 00") + hex("00 00") + hex("00 00");
    auto lists = readEventStream(bytes);
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->events.size(), 2u);
    // Each entry needs an object of its own, so that changing or deleting one event leaves the
    // other alone.
    EXPECT_NE(lists->events[0].get(), lists->events[1].get());
    EXPECT_EQ(lists->events[1]->m_time.m_nFrequency, -1);
    // Bytes after the lists are not part of them.
    EXPECT_TRUE(readEventStream(hex("00 00 00 00 2A")));
}

// Each stream breaks one rule and has to give the error of that rule. After one event, index 1 is
// the class, 2 is the event and 3 is not given out. So 02 80 is a bad class index, while 01 00 and
// 03 00 are bad object references. A class the reader knows but finds in the wrong list gives
// WrongClass, and a name it does not know gives UnknownClass.
TEST(EventStream, RefusesWhatBreaksTheReadingRules) {
    // The macro "A" with an empty comment and slot 1.
    const auto macroFields = hex("01 41 00 01 00 00 00");
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ArchiveError error;
    } cases[] = {
        {"schema 2", hex("01 00 FF FF 02 00 06 00") + ascii("CEvent") + kFreshEventFields + hex("00 00"),
         ArchiveError::BadSchema},
        {"schema 0 for macros", hex("00 00 01 00 FF FF 00 00 06 00") + ascii("CMacro") + macroFields,
         ArchiveError::BadSchema},
        {"class name of 64", hex("01 00 FF FF 01 00 40 00") + ascii(std::string(64, 'C')),
         ArchiveError::BadClassName},
        {"unknown class", hex("01 00 FF FF 01 00 06 00") + ascii("CThing"), ArchiveError::UnknownClass},
        {"class name cut short", hex("01 00 FF FF 01 00 06 00") + ascii("CEv"), ArchiveError::Truncated},
        {"macro among events", hex("01 00") + kNewMacroClass + macroFields + hex("00 00"),
         ArchiveError::WrongClass},
        {"data root among events", hex("01 00 FF FF 01 00 09 00") + ascii("CBaseData") + hex("00 00"),
         ArchiveError::WrongClass},
        {"time as an event", hex("01 00 FF FF 01 00 0A 00") + ascii("CEventTime"), ArchiveError::WrongClass},
        {"event among macros",
         hex("01 00") + kNewEventClass + kFreshEventFields + hex("01 00 01 80") + kFreshEventFields,
         ArchiveError::WrongClass},
        {"class index not given out", hex("01 00 01 80") + kFreshEventFields + hex("00 00"),
         ArchiveError::BadClassIndex},
        {"class index of an object",
         hex("02 00") + kNewEventClass + kFreshEventFields + hex("02 80") + kFreshEventFields + hex("00 00"),
         ArchiveError::BadClassIndex},
        {"class index 0", hex("01 00 00 80") + kFreshEventFields + hex("00 00"), ArchiveError::BadClassIndex},
        {"reference not given out",
         hex("02 00") + kNewEventClass + kFreshEventFields + hex("03 00") + hex("00 00"),
         ArchiveError::BadObjectReference},
        {"reference to a class",
         hex("02 00") + kNewEventClass + kFreshEventFields + hex("01 00") + hex("00 00"),
         ArchiveError::BadObjectReference},
        {"reference to an event among macros",
         hex("01 00") + kNewEventClass + kFreshEventFields + hex("01 00 02 00"), ArchiveError::WrongClass},
        {"short text past the end", hex("00 00 01 00") + kNewMacroClass + hex("05 41 42"),
         ArchiveError::Truncated},
        {"long text past the end", hex("00 00 01 00") + kNewMacroClass + hex("FF FF FF 41"),
         ArchiveError::Truncated},
        {"no macro count", hex("00 00"), ArchiveError::Truncated},
        {"empty file", {}, ArchiveError::Truncated},
    };
    // The error is compared as text, through describe, because a Result carries a message and not
    // the ArchiveError itself.
    for (const Case& c : cases) {
        Result<EventLists> lists = readEventStream(c.bytes);
        ASSERT_FALSE(lists) << c.what;
        EXPECT_EQ(lists.error().message, describe(c.error)) << c.what;
    }
}

// gtest makes a new fixture object for each test, so every test starts with its own scratch
// directory and with a saver that has recorded nothing.
class EventFileTest : public ::testing::Test {
  protected:
    // Writes no file itself. It notes the request and answers with whatever the test put into
    // result, which is why the folder listings show tarvex.bin alone even after a macro save that
    // succeeded.
    struct RecordingSaver final : MacroFileSaver {
        Status saveRecordFile(std::uint16_t client, const std::string& path) override {
            calls.push_back(std::to_string(client) + " " + path);
            // Looks at the disk at the moment of the call. This is how a test can tell that the
            // macro file is saved before the event file exists.
            eventFileExisted.push_back(access(eventFile.c_str(), F_OK) == 0);
            return result;
        }
        std::string eventFile;
        std::vector<std::string> calls;
        std::vector<bool> eventFileExisted;
        // A default Status counts as success. A test assigns an Error to make the macro save fail.
        Status result;
    };

    // This has to be the same path that EventFile builds from its folder, or eventFileExisted
    // would be false whatever the order of the two saves.
    void SetUp() override { m_saver.eventFile = m_directory.file("tarvex.bin"); }

    ScratchDirectory m_directory;
    RecordingSaver m_saver;
};

TEST_F(EventFileTest, SavesOnlyChangesAndTheMacroFileFirst) {
    CBaseData data;
    // Handed on to the saver, so the recorded call begins with "7 ".
    data.m_nRecorderClient = 7;
    data.addEvent(backupEvent());
    EventFile file(data, m_directory.path());
    file.setMacroFileSaver(&m_saver);

    // The event was added but m_bModified is still 0, so SaveAll returns success without calling
    // the saver or creating a file.
    EXPECT_TRUE(file.SaveAll());
    EXPECT_TRUE(m_saver.calls.empty()) << "nothing changed, nothing saved";
    EXPECT_EQ(access(file.eventFilePath().c_str(), F_OK), -1);

    data.m_bModified = 1;
    EXPECT_TRUE(file.SaveAll());
    EXPECT_EQ(data.m_bModified, 0);
    ASSERT_EQ(m_saver.calls.size(), 1u);
    EXPECT_EQ(m_saver.calls[0], "7 " + m_directory.file("tarvex.tvm"));
    EXPECT_FALSE(m_saver.eventFileExisted[0]);
    EXPECT_EQ(test::readBytes(file.eventFilePath()), streamOf(data));
    struct stat info {};
    ASSERT_EQ(stat(file.eventFilePath().c_str(), &info), 0);
    // The mask removes the file type from st_mode and leaves the permission bits: read and write
    // for the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(m_directory.names(), std::vector<std::string>{"tarvex.bin"})
        << "no temporary file stays behind";

    // Deleting the last event writes a file that says so.
    data.removeEvent(0);
    data.m_bModified = 1;
    // If an empty root were skipped, the old file would stay and the next load would bring the
    // deleted event back.
    EXPECT_TRUE(file.SaveAll());
    EXPECT_EQ(test::readBytes(file.eventFilePath()), hex("00 00 00 00"));
}

TEST_F(EventFileTest, ACreateFailureKeepsTheChangesAndSaysSo) {
    std::string blocked = m_directory.file("not-a-directory");
    test::writeBytes(blocked, hex("00"));
    // Two folders that cannot hold a file: one is itself a regular file, the other would lie below
    // it. Both give the same message, and the flag stays 1 so that a later save tries again.
    for (const std::string& folder : {blocked, blocked + "/below"}) {
        SCOPED_TRACE(folder);
        CBaseData data;
        data.addEvent(backupEvent());
        data.m_bModified = 1;
        EventFile file(data, folder);
        file.setMacroFileSaver(&m_saver);
        // Both rounds share the saver, so the list is emptied for the count of one call to hold in
        // each round.
        m_saver.calls.clear();

        Status saved = file.SaveAll();
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message, "Could not open output file.\nData not saved.");
        EXPECT_EQ(data.m_bModified, 1);
        EXPECT_EQ(m_saver.calls.size(), 1u) << "the macro file had its try all the same";
    }
}

TEST_F(EventFileTest, AWriteFailureLeavesTheOldFileWhole) {
    CBaseData data;
    data.addEvent(backupEvent());
    data.m_bModified = 1;
    EventFile file(data, m_directory.path());
    ASSERT_TRUE(file.SaveAll());
    std::vector<std::uint8_t> before = test::readBytes(file.eventFilePath());

    data.addEvent(backupEvent());
    data.m_bModified = 1;
    // A file-size limit below the new file's size fails the write as a full disk would.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // A write beyond the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with EFBIG instead, which is the "File too large" in the
    // message.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The first file has 99 bytes, so the limit becomes 109, while the file with two events needs
    // 184. Only the soft limit is lowered, so it can be raised again without privilege.
    small.rlim_cur = before.size() + 10;
    setrlimit(RLIMIT_FSIZE, &small);
    Status saved = file.SaveAll();
    // Restored before the checks, so that the second save below does not run under the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Could not write the event file (File too large).\nData not saved.");
    EXPECT_EQ(data.m_bModified, 1);
    EXPECT_EQ(test::readBytes(file.eventFilePath()), before);
    EXPECT_EQ(m_directory.names(), std::vector<std::string>{"tarvex.bin"});

    EXPECT_TRUE(file.SaveAll()) << "the next try succeeds";
    EXPECT_EQ(test::readBytes(file.eventFilePath()), streamOf(data));
}

TEST_F(EventFileTest, AMacroFileThatWasNotWrittenIsReportedAndTriedAgain) {
    CBaseData data;
    data.addEvent(backupEvent());
    data.m_bModified = 1;
    EventFile file(data, m_directory.path());
    file.setMacroFileSaver(&m_saver);
    // An error made from a message alone carries no system reason, so the report has no
    // parentheses. The one made from ENOSPC below adds its reason in them.
    m_saver.result = Error::withMessage("SAVERECORDFILE failed");

    Status saved = file.SaveAll();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Could not write the macro file.\nMacros not saved.");
    m_saver.result = Error::fromErrno(ENOSPC, "tarvex.tvm");
    EXPECT_EQ(file.SaveAll().error().message,
              "Could not write the macro file (No space left on device).\nMacros not saved.")
        << "the reason, as the event file's message gives it";
    EXPECT_EQ(test::readBytes(file.eventFilePath()), streamOf(data)) << "the events are saved all the same";
    EXPECT_EQ(data.m_bModified, 1) << "the next change saves both again";

    // Both files failing: the user hears of both.
    EventFile nowhere(data, m_directory.file("tarvex.bin"));
    nowhere.setMacroFileSaver(&m_saver);
    Status neither = nowhere.SaveAll();
    ASSERT_FALSE(neither);
    // The event file's message comes first, although the macro file is the one tried first. An
    // empty line separates the two.
    EXPECT_EQ(
        neither.error().message,
        "Could not open output file.\nData not saved.\n\nCould not write the macro file (No space left on "
        "device).\nMacros not saved.");

    // Back to success, so both files go through and the flag can be cleared.
    m_saver.result = {};
    EXPECT_TRUE(file.SaveAll());
    EXPECT_EQ(data.m_bModified, 0);
}

// The class and 32766 events need 32767 indexes, one more than the last usable one, 32766. The
// folder has to stay empty, without even a temporary file. No saver is set, so the message speaks
// of the events alone.
TEST_F(EventFileTest, TooManyObjectsFailTheSaveWithoutTouchingTheFile) {
    CBaseData data;
    for (int i = 0; i < 32766; ++i)
        data.addEvent(std::make_unique<CEvent>());
    data.m_bModified = 1;
    EventFile file(data, m_directory.path());
    Status saved = file.SaveAll();
    ASSERT_FALSE(saved);
    EXPECT_EQ(data.m_bModified, 1);
    EXPECT_TRUE(m_directory.names().empty());
    EXPECT_EQ(saved.error().message, "There are too many events and macros to be saved.\nData not saved.");
}

TEST_F(EventFileTest, LoadsWhatWasSaved) {
    CBaseData data;
    fillVariedRoot(data);
    data.m_bModified = 1;
    // The EventFile is a temporary object here. It works on the root it was given, so the changed
    // flag and the loaded lists outlast it.
    ASSERT_TRUE(EventFile(data, m_directory.path()).SaveAll());

    CBaseData loaded;
    loaded.addEvent(backupEvent());
    ASSERT_TRUE(EventFile(loaded, m_directory.path()).LoadAll());
    EXPECT_EQ(loaded.m_events.size(), 2u) << "the file's lists replace what was there";
    EXPECT_EQ(streamOf(loaded), streamOf(data));
    EXPECT_EQ(loaded.m_bModified, 0);
}

// A missing file is a normal start and counts as success, and loading must not create one. A file
// of zero bytes is another matter: the next test counts it as damaged.
TEST_F(EventFileTest, AMissingFileStartsEmptyWithoutAWord) {
    CBaseData data;
    EventFile file(data, m_directory.path());
    EXPECT_TRUE(file.LoadAll());
    EXPECT_TRUE(data.m_events.empty());
    EXPECT_TRUE(m_directory.names().empty());
}

TEST_F(EventFileTest, AFileCutShortAnywhereLoadsNothingAndIsKeptAside) {
    CBaseData data;
    fillVariedRoot(data);
    std::vector<std::uint8_t> bytes = streamOf(data);
    std::string path = m_directory.file("tarvex.bin");
    // Tries every length from 0 to one byte short of the whole. The stream ends with the four
    // bytes of the last macro's slot, so even a single missing byte has to be noticed.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        test::writeBytes(path, prefix);
        CBaseData loaded;
        ASSERT_FALSE(EventFile(loaded, m_directory.path()).LoadAll()) << "cut at " << length;
        EXPECT_TRUE(loaded.m_events.empty() && loaded.m_macros.empty()) << "cut at " << length;
        EXPECT_EQ(test::readBytes(path + ".damaged"), prefix) << "cut at " << length;
        // Frees the name for the next round. Otherwise that round's file would be kept as
        // .damaged-2, and the check would read the older prefix.
        std::remove((path + ".damaged").c_str());
    }
    // The same bytes uncut do load, which shows that the refusals above come from the cut and not
    // from the data.
    test::writeBytes(path, bytes);
    CBaseData loaded;
    EXPECT_TRUE(EventFile(loaded, m_directory.path()).LoadAll());
}

TEST_F(EventFileTest, ADamagedFileIsKeptAsideAndReportedOnce) {
    CBaseData data;
    fillVariedRoot(data);
    std::vector<std::uint8_t> good = streamOf(data);
    // The first event is whole; the damage is in the second.
    std::vector<std::uint8_t> damaged(good.begin(), good.end() - 40);
    std::string path = m_directory.file("tarvex.bin");
    test::writeBytes(path, damaged);

    CBaseData loaded;
    Status result = EventFile(loaded, m_directory.path()).LoadAll();
    ASSERT_FALSE(result);
    EXPECT_TRUE(loaded.m_events.empty()) << "no partial event list";
    EXPECT_TRUE(loaded.m_macros.empty());
    EXPECT_EQ(test::readBytes(path + ".damaged"), damaged);
    // The file was moved and not copied, so its old name is free for the next save.
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(result.error().message, "The event file could not be read.\n" +
                                          std::string(describe(ArchiveError::Truncated)) +
                                          ".\nIt was kept as\n" + path +
                                          ".damaged.\nTarvex Plus starts with no events and no macros.");

    // The next save cannot destroy it, and a second damaged file finds a name of its own.
    loaded.addEvent(backupEvent());
    loaded.m_bModified = 1;
    ASSERT_TRUE(EventFile(loaded, m_directory.path()).SaveAll());
    EXPECT_EQ(test::readBytes(path + ".damaged"), damaged);
    // Announces one event, begins a class with schema 2 and ends there.
    test::writeBytes(path, hex("01 00 FF FF 02 00"));
    Status again = EventFile(loaded, m_directory.path()).LoadAll();
    ASSERT_FALSE(again);
    // The full stop belongs to the sentence in the message and not to the file name. Looking for
    // it shows that the name ends after the 2.
    EXPECT_NE(again.error().message.find(path + ".damaged-2."), std::string::npos) << again.error().message;
    // The root held an event before this load, so a failed load also empties what was there.
    EXPECT_TRUE(loaded.m_events.empty());
    EXPECT_EQ(test::readBytes(path + ".damaged"), damaged);
}

TEST_F(EventFileTest, AFileThatIsThereButCannotBeReadIsKeptAsideAndReported) {
    std::string path = m_directory.file("tarvex.bin");
    struct Case {
        const char* what;
        // A plain function pointer, to which lambdas without a capture convert. It creates the
        // obstacle at the given path and returns 0 on success, as mkdir and mkfifo do.
        int (*make)(const char* path);
    } cases[] = {
        {"a directory", [](const char* at) { return mkdir(at, 0700); }},
        // Opening a FIFO for reading would wait for a writer: the start must not hang on one.
        {"a FIFO", [](const char* at) { return mkfifo(at, 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(path.c_str()), 0);
        CBaseData loaded;
        loaded.addEvent(backupEvent());
        Status result = EventFile(loaded, m_directory.path()).LoadAll();
        ASSERT_FALSE(result);
        EXPECT_TRUE(loaded.m_events.empty());
        EXPECT_NE(result.error().message.find("not a regular file"), std::string::npos)
            << result.error().message;
        EXPECT_EQ(access(path.c_str(), F_OK), -1) << "moved aside, so that the next save can write";
        EXPECT_EQ(access((path + ".damaged").c_str(), F_OK), 0);
        // Works for the directory as well as the FIFO, and frees the name that the next case
        // expects.
        std::filesystem::remove_all(path + ".damaged");
    }
}

// Root reads a file whatever its mode. Without these two capabilities in the effective set of
// this thread it meets the mode as its owner does; the set comes back when this ends. Elsewhere
// the mode alone refuses the owner.
class WithoutFileOverride {
  public:
    WithoutFileOverride() {
        // Version 3 of the interface spreads the capabilities over two 32-bit structures, hence
        // the arrays of two.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        // On failure m_reduced stays false, so the destructor does not set anything back.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::copy(std::begin(m_saved), std::end(m_saved), std::begin(reduced));
        // The division picks the structure and the remainder picks the bit. The two capabilities
        // are numbers 1 and 2, so both bits are in the first structure. Only the effective set is
        // cut. The permitted set keeps them, and that is what allows the destructor to raise them
        // again.
        for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_reduced = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutFileOverride() {
        if (m_reduced)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the saved set when it ends, possibly while the other object still
    // relies on the reduced one.
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

  private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_reduced = false;
};

// Only a missing file means "no events yet": one that cannot be opened (EACCES here; EIO takes the
// same path) is said so and kept with its bytes, and the next save cannot touch them.
TEST_F(EventFileTest, AFileThatCannotBeOpenedIsReportedAndItsEventsKept) {
    CBaseData data;
    fillVariedRoot(data);
    data.m_bModified = 1;
    ASSERT_TRUE(EventFile(data, m_directory.path()).SaveAll());
    const std::string path = m_directory.file("tarvex.bin");
    const std::vector<std::uint8_t> before = readBytes(path);
    // With mode 0 even the owner cannot open the file for reading. Renaming depends on the
    // permissions of the folder, so the file can still be moved aside.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);

    CBaseData loaded;
    Status result;
    {
        // Lives for the load alone. The block ends before the checks and the save, which run with
        // the usual capabilities.
        WithoutFileOverride asOwner;
        result = EventFile(loaded, m_directory.path()).LoadAll();
    }
    ASSERT_FALSE(result) << "a file that is there but cannot be opened is no first start";
    EXPECT_NE(result.error().message.find(std::strerror(EACCES)), std::string::npos)
        << result.error().message;
    EXPECT_NE(result.error().message.find(path + ".damaged"), std::string::npos) << result.error().message;
    EXPECT_TRUE(loaded.m_events.empty());

    loaded.addEvent(backupEvent());
    loaded.m_bModified = 1;
    ASSERT_TRUE(EventFile(loaded, m_directory.path()).SaveAll());
    // The kept file still has mode 0 after the move, so the test has to open it up before it can
    // read the bytes.
    ASSERT_EQ(chmod((path + ".damaged").c_str(), 0600), 0);
    EXPECT_EQ(readBytes(path + ".damaged"), before) << "the unread events are all there";
}

// Success means there was nothing to keep. When a file is there, the function keeps it under
// another name and returns an error whose text is the report for the user.
TEST_F(EventFileTest, AnUnreadMacroFileIsKeptAsideOnlyWhenItIsThere) {
    std::string path = m_directory.file("tarvex.tvm");
    EXPECT_TRUE(keepUnreadMacroFile(path)) << "no file: the first start";
    test::writeBytes(path, hex("01 02 03"));
    Status kept = keepUnreadMacroFile(path);
    ASSERT_FALSE(kept);
    EXPECT_EQ(test::readBytes(path + ".damaged"), hex("01 02 03"));
    // Searching backwards from position 0 can match only at the very beginning, so this checks
    // what the message starts with.
    EXPECT_EQ(kept.error().message.rfind("The macro file could not be read.\n", 0), 0u)
        << kept.error().message;
    EXPECT_NE(kept.error().message.find(path + ".damaged."), std::string::npos);
}

} // namespace

namespace {

// Rows sit on the limits and just outside them, with a few extreme values added. readEventStream
// has to take all of them, while readEventFile refuses those marked false and names the field. The
// year may run from 1973 to 2037, the hour from 1 to 12 because the PM flag holds the other half
// of the day, and the frequency from -1 to 7.
TEST(EventFileRanges, AStartNoFormCouldSaveMakesTheFileDamaged) {
    struct Case {
        const char* field;
        // A pointer to member, so that one loop can set a different field for each row.
        std::int32_t CEventTime::*member;
        std::int32_t value;
        bool accepted;
    } cases[] = {
        {"year", &CEventTime::m_nYear, 1972, false},
        {"year", &CEventTime::m_nYear, 1973, true},
        {"year", &CEventTime::m_nYear, 2037, true},
        {"year", &CEventTime::m_nYear, 2038, false},
        {"year", &CEventTime::m_nYear, INT32_MIN, false},
        {"month", &CEventTime::m_nMonth, 0, false},
        {"month", &CEventTime::m_nMonth, 1, true},
        {"month", &CEventTime::m_nMonth, 12, true},
        {"month", &CEventTime::m_nMonth, 13, false},
        {"day", &CEventTime::m_nDay, 0, false},
        {"day", &CEventTime::m_nDay, 1, true},
        {"day", &CEventTime::m_nDay, 31, true},
        {"day", &CEventTime::m_nDay, 32, false},
        {"hour", &CEventTime::m_nHour, 0, false},
        {"hour", &CEventTime::m_nHour, 1, true},
        {"hour", &CEventTime::m_nHour, 12, true},
        {"hour", &CEventTime::m_nHour, 13, false},
        {"minute", &CEventTime::m_nMinute, -1, false},
        {"minute", &CEventTime::m_nMinute, 0, true},
        {"minute", &CEventTime::m_nMinute, 59, true},
        {"minute", &CEventTime::m_nMinute, 60, false},
        {"second", &CEventTime::m_nSecond, -1, false},
        {"second", &CEventTime::m_nSecond, 59, true},
        {"second", &CEventTime::m_nSecond, 60, false},
        {"AM/PM flag", &CEventTime::m_nPM, -1, false},
        {"AM/PM flag", &CEventTime::m_nPM, 0, true},
        {"AM/PM flag", &CEventTime::m_nPM, 1, true},
        {"AM/PM flag", &CEventTime::m_nPM, INT32_MAX, false},
        {"frequency", &CEventTime::m_nFrequency, -2, false},
        {"frequency", &CEventTime::m_nFrequency, -1, true},
        {"frequency", &CEventTime::m_nFrequency, 7, true},
        {"frequency", &CEventTime::m_nFrequency, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        CBaseData data;
        data.addEvent(backupEvent());
        // Replaces a single field of an event that is otherwise accepted, so a refusal can come
        // from this value alone.
        data.m_events.front()->m_time.*c.member = c.value;
        std::vector<std::uint8_t> bytes = streamOf(data);
        EXPECT_TRUE(readEventStream(bytes)) << "the format itself holds any value";
        Result<EventLists> loaded = readEventFile(bytes);
        EXPECT_EQ(static_cast<bool>(loaded), c.accepted);
        if (!loaded) {
            EXPECT_EQ(loaded.error().message,
                      "The event \"Backup\" has a " + std::string(c.field) + " outside its range");
        }
    }
}

class EventFileLoadTest : public ::testing::Test {
  protected:
    ScratchDirectory m_directory;
};

TEST_F(EventFileLoadTest, AnOutOfRangeFileIsKeptAsideAndStartsEmpty) {
    CBaseData data;
    data.addEvent(backupEvent());
    // The stream stays well formed with this month, so the refusal comes from the range check. It
    // has to end as a damaged stream does: file set aside, root empty, reason in the message.
    data.m_events.front()->m_time.m_nMonth = 0x7FFFFFFF;
    std::vector<std::uint8_t> bytes = streamOf(data);
    std::string path = m_directory.file("tarvex.bin");
    test::writeBytes(path, bytes);
    CBaseData loaded;
    Status result = EventFile(loaded, m_directory.path()).LoadAll();
    ASSERT_FALSE(result);
    EXPECT_TRUE(loaded.m_events.empty());
    EXPECT_EQ(test::readBytes(path + ".damaged"), bytes);
    EXPECT_NE(result.error().message.find("has a month outside its range"), std::string::npos);
}

// Here a failed Status does not mean an empty start: both lists are loaded and the message is a
// notice. A caller that threw the events away on any failure would lose good data.
TEST_F(EventFileLoadTest, BytesAfterTheListsAreKeptInACopyAndTold) {
    CBaseData data;
    fillVariedRoot(data);
    // Five extra bytes behind two complete lists. The bare stream reader passes over such bytes,
    // so it is LoadAll that has to tell of them.
    std::vector<std::uint8_t> bytes = streamOf(data) + hex("DE AD BE EF 00");
    std::string path = m_directory.file("tarvex.bin");
    test::writeBytes(path, bytes);

    CBaseData loaded;
    Status result = EventFile(loaded, m_directory.path()).LoadAll();
    ASSERT_FALSE(result) << "the user hears of it";
    EXPECT_EQ(result.error().message, "The event file has 5 bytes after its last record, which the next save "
                                      "would drop.\nThe whole file was kept as\n" +
                                          path + ".damaged.");
    EXPECT_EQ(loaded.m_events.size(), 2u) << "the lists themselves are whole";
    EXPECT_EQ(loaded.m_macros.size(), 2u);
    EXPECT_EQ(test::readBytes(path), bytes) << "the file itself stays until a save";
    EXPECT_EQ(test::readBytes(path + ".damaged"), bytes);
    struct stat info {};
    ASSERT_EQ(stat((path + ".damaged").c_str(), &info), 0);
    // The copy is a new file with a mode of its own, which has to keep others out just as the
    // event file's does.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next load of the same file keeps a second copy rather than replacing the first.
    ASSERT_FALSE(EventFile(loaded, m_directory.path()).LoadAll());
    EXPECT_EQ(test::readBytes(path + ".damaged-2"), bytes);
}

TEST_F(EventFileLoadTest, AStartRemovesOnlyTheTemporariesOfItsOwnFiles) {
    // Each name has tarvex.bin, tarvex.tvm or tarvex.ud2, with or without a dot in front, followed
    // by a dot and six letters or digits.
    const std::vector<std::string> stale = {".tarvex.bin.AbC123", ".tarvex.tvm.zzzzzz", "tarvex.tvm.x1Y2z3",
                                            "tarvex.bin.Q9q9q9", ".tarvex.ud2.a1B2c3"};
    // Near misses that have to stay: endings of five, six with a hyphen, and seven characters,
    // another base name, and the real files. The name tarvex.tvm.backup ends in six letters as
    // well, so length and alphabet alone must not decide.
    const std::vector<std::string> kept = {
        "tarvex.tvm.backup",   "tarvex.bin.damaged", ".tarvex.bin.AbC12",
        ".tarvex.bin.AbC1234", ".other.bin.AbC123",  "tarvex.bin",
        ".tarvex.bin.A-C123",  "tarvex.tvm",         ".tarvex.bin.damaged"};
    for (const std::string& name : stale)
        test::writeBytes(m_directory.file(name), hex("01"));
    // Four zero bytes are two empty lists, so tarvex.bin loads as a valid file. Were it damaged,
    // it would be moved aside and the listing would change for another reason.
    for (const std::string& name : kept)
        test::writeBytes(m_directory.file(name), hex("00 00 00 00"));
    CBaseData loaded;
    (void)EventFile(loaded, m_directory.path()).LoadAll();
    std::vector<std::string> expected = kept;
    // The listing is compared as a sequence, so the expected names have to be put in sorted order
    // first.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(m_directory.names(), expected);
}

} // namespace

} // namespace tarv::test
