/*
 * Runs WriteLogRecord and formatLogRecord against real files and compares the log byte for byte,
 * along with file modes and error codes. The fixture gives a test its own scratch directory, a
 * virtual clock and the UTC zone, so the dates in the expected text are fixed. Some tests also
 * change state of the whole process, such as the environment, the locale, a resource limit or a
 * signal handler. They put it back before checking results, because an ASSERT that fails returns
 * at once.
 */
#include "scheduler/engine/event_log.h"

#include "platform/core/fake/virtual_time.h"
#include "scheduler/engine/event.h"
#include "tests/scheduler/engine/local_time_zone.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv::test {

namespace {

class EventLogTest : public ::testing::Test {
  protected:
    // Runs after the members are built, so m_zone has already set UTC when localMoment converts.
    // The 12 seconds do not show in the expected records, which stop at the minute.
    EventLogTest() { m_loop.clock().setNow(test::localMoment(1995, 7, 10, 9, 0, 12)); }

    CEvent event(std::string title, std::string command) {
        CEvent made;
        made.m_strTitle = std::move(title);
        made.m_strCommand = std::move(command);
        return made;
    }

    // Must stay the first member: it is built before the others and destroyed after them, so the
    // whole fixture lives in one zone.
    test::ScopedTimeZone m_zone{"UTC"};
    fake::VirtualEventLoop m_loop;
    ScratchDirectory m_directory;
};

TEST_F(EventLogTest, TheFirstRunCreatesAPrivateLogInThePrivateDataDirectory) {
    std::string dataDirectory = m_directory.file("data");
    setenv("TARVEX_DATA_DIR", dataDirectory.c_str(), 1);
    // This overload is given no path and takes the directory from the environment.
    EXPECT_TRUE(WriteLogRecord(event("Backup", "C:\\BACKUP.BAT"), m_loop.clock().now()));
    unsetenv("TARVEX_DATA_DIR");

    std::string log = dataDirectory + "/tarvex.log";
    EXPECT_EQ(test::readText(log), "Backup\r\nC:\\BACKUP.BAT\r\n07/10/95\r\n09:00 AM\r\n");
    struct stat info {};
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dataDirectory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A record is four lines, each ended by CR LF, and it keeps that shape with an empty title and
// command. The 512 characters must come back uncut.
TEST_F(EventLogTest, RecordsFollowOneAnotherWhole) {
    std::string log = m_directory.file("tarvex.log");
    std::string command(512, 'c');
    EXPECT_TRUE(WriteLogRecord(event("Night", ":Restart Windows"), log, m_loop.clock().now()));
    // From 09:00:12 to 09:00:32 the minute stays the same, so both records read 09:00 AM.
    m_loop.clock().advance(20 * 1000);
    EXPECT_TRUE(WriteLogRecord(event("Long", command), log, m_loop.clock().now()));
    // The year has two digits and the hour runs from 1 to 12: 23:59 becomes 11:59 PM, 2000 becomes
    // 00, and 12:05 stays 12:05 PM.
    m_loop.clock().setNow(test::localMoment(1999, 12, 31, 23, 59));
    EXPECT_TRUE(WriteLogRecord(event("Late", "x"), log, m_loop.clock().now()));
    m_loop.clock().setNow(test::localMoment(2000, 1, 1, 12, 5));
    EXPECT_TRUE(WriteLogRecord(event("", ""), log, m_loop.clock().now()));

    EXPECT_EQ(test::readText(log), "Night\r\n:Restart Windows\r\n07/10/95\r\n09:00 AM\r\n"
                                   "Long\r\n" +
                                       command +
                                       "\r\n07/10/95\r\n09:00 AM\r\n"
                                       "Late\r\nx\r\n12/31/99\r\n11:59 PM\r\n"
                                       "\r\n\r\n01/01/00\r\n12:05 PM\r\n");
}

TEST_F(EventLogTest, TheTimeKeepsItsAmPmUnderADesktopLocaleWithout) {
    // Like de_DE or fr_FR, a locale whose AM/PM texts are empty, built here for the test.
    std::ofstream(m_directory.file("noampm.src"))
        << "LC_TIME\n"
           "abday \"S\";\"M\";\"T\";\"W\";\"T\";\"F\";\"S\"\n"
           "day \"S\";\"M\";\"T\";\"W\";\"T\";\"F\";\"S\"\n"
           "abmon \"1\";\"2\";\"3\";\"4\";\"5\";\"6\";\"7\";\"8\";\"9\";\"10\";\"11\";\"12\"\n"
           "mon \"1\";\"2\";\"3\";\"4\";\"5\";\"6\";\"7\";\"8\";\"9\";\"10\";\"11\";\"12\"\n"
           "d_t_fmt \"%d.%m.%Y %T\"\nd_fmt \"%d.%m.%Y\"\nt_fmt \"%T\"\n"
           "am_pm \"\";\"\"\nt_fmt_ampm \"\"\n"
           "END LC_TIME\n";
    // The -c makes localedef write its output despite warnings, and the slash in the output path
    // makes that a directory of its own.
    std::string build = "localedef -c -f ANSI_X3.4-1968 -i " + m_directory.file("noampm.src") + " " +
                        m_directory.file("noampm") + " >/dev/null 2>&1";
    // Whether localedef made the locale shows below, when switching to it fails.
    [[maybe_unused]] int built = std::system(build.c_str());
    // setlocale looks in LOCPATH while it loads the locale, so the variable is needed for that one
    // call.
    setenv("LOCPATH", m_directory.path().c_str(), 1);
    const bool switched = std::setlocale(LC_TIME, "noampm") != nullptr;
    unsetenv("LOCPATH");
    if (!switched)
        GTEST_SKIP() << "no localedef to build a locale with";

    // With the empty texts of this locale, a %p from strftime would give nothing, and 21:05 would
    // read like five past nine in the morning.
    std::string record = formatLogRecord(event("Evening", "x"), test::localMoment(1995, 7, 10, 21, 5));
    std::setlocale(LC_TIME, "C");
    EXPECT_EQ(record, "Evening\r\nx\r\n07/10/95\r\n09:05 PM\r\n");
}

TEST_F(EventLogTest, ARecordThatCannotBeWrittenLeavesNoTraceAndSaysWhy) {
    // Nothing can open a log in a directory that does not exist; the caller goes on.
    Status nowhere =
        WriteLogRecord(event("Backup", "x"), m_directory.file("missing/tarvex.log"), m_loop.clock().now());
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().code, ENOENT);
    // The missing parent directory must not be created as a side effect.
    EXPECT_EQ(access(m_directory.file("missing").c_str(), F_OK), -1);

    std::string log = m_directory.file("tarvex.log");
    EXPECT_TRUE(WriteLogRecord(event("First", "x"), log, m_loop.clock().now()));
    std::string before = test::readText(log);
    // Room for a few bytes only, as on a nearly full disk: no half record may stay.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers just the soft limit, which may be raised again without privileges. The first record
    // takes 30 bytes, so the limit is 35 and the 31 bytes of the second cannot fit.
    small.rlim_cur = before.size() + 5;
    setrlimit(RLIMIT_FSIZE, &small);
    Status full = WriteLogRecord(event("Second", "y"), log, m_loop.clock().now());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    // The few bytes that still fitted must be gone again, or the next record would start in the
    // middle of a line.
    EXPECT_EQ(test::readText(log), before);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, EFBIG);
}

TEST_F(EventLogTest, ALogThatIsALinkIsReportedAndLeftAlone) {
    std::string elsewhere = m_directory.file("elsewhere.txt");
    std::ofstream(elsewhere) << "precious\n";
    std::string log = m_directory.file("tarvex.log");
    ASSERT_EQ(symlink(elsewhere.c_str(), log.c_str()), 0);
    Status written = WriteLogRecord(event("Backup", "x"), log, m_loop.clock().now());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ELOOP);
    EXPECT_NE(written.error().message.find(log + ": is a symbolic link"), std::string::npos)
        << written.error().message;
    EXPECT_EQ(test::readText(elsewhere), "precious\n");
    // lstat looks at the link itself, where stat would follow it and describe elsewhere.txt.
    struct stat info {};
    ASSERT_EQ(lstat(log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

} // namespace

} // namespace tarv::test
