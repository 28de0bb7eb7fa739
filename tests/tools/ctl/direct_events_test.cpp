/*
 * Exercises the control that changes the event file directly when no scheduler does it. Each test
 * gets a scratch home directory, opens DirectEvents through open(), works through control() and
 * then looks at the files under data. The lock is the state they share: an open DirectEvents holds
 * it, and a SingleInstanceLock plays the scheduler, so whichever comes second is refused until the
 * first has gone out of scope.
 */
#include "tools/ctl/direct_events.h"

#include "platform/core/fake/virtual_time.h"
#include "platform/core/files.h"
#include "scheduler/engine/event_file.h"
#include "tests/scheduler/engine/local_time_zone.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/tarvex_home.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarv::test {

namespace {

namespace fs = std::filesystem;

class DirectEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty base path.
        ASSERT_FALSE(m_scratch.path().empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
        // HOME is replaced before the test body calls open(), so paths looked up from it land in
        // the scratch directory. The setting belongs to the process and stays after the test.
        setenv("HOME", m_base.c_str(), 1);
        // The moment lies two days before the start that request() gives, so a new event still has
        // its first run ahead.
        m_clock.setNow(test::localMoment(2027, 1, 3, 8, 0));
    }

    // The lock is held for as long as the returned object lives, so a test has to end one before
    // it opens the next.
    Result<std::unique_ptr<ctl::DirectEvents>> open() {
        return ctl::DirectEvents::open(SingleInstanceLock::defaultPaths(), m_clock);
    }

    AddRequest request(const std::string& title) {
        AddRequest add;
        add.title = title;
        add.command = "true";
        add.start = "2027-01-05 21:30";
        return add;
    }

    std::string eventFile() const { return (m_base / "data" / "tarvex.bin").string(); }

    // Reads the file from disk instead of asking the control, so it shows what was really written.
    // A file that cannot be read gives an empty list; one that is read but does not parse also
    // fails the test.
    std::vector<std::string> titlesInFile() const {
        std::vector<std::string> titles;
        Result<std::string> bytes = files::readFile(eventFile());
        if (!bytes)
            return titles;
        auto lists = readEventFile(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        EXPECT_TRUE(lists.ok());
        if (lists) {
            for (const auto& event : lists->events)
                titles.push_back(event->m_strTitle);
        }
        return titles;
    }

    // The zone is set when the fixture is built, before SetUp works out its local moment, so 08:00
    // there is 08:00 UTC.
    test::ScopedTimeZone m_zone{"UTC"};
    ScratchDirectory m_scratch;
    // Members are initialised in the order of their declaration, so this has to stay below
    // m_scratch, whose path it copies.
    const fs::path m_base{m_scratch.path()};
    fake::VirtualClock m_clock;
};

TEST_F(DirectEventsTest, ChangesGoIntoTheEventFileWhileTheLockIsHeld) {
    {
        auto direct = open();
        ASSERT_TRUE(direct.ok()) << direct.error().message;
        SingleInstanceLock scheduler(SingleInstanceLock::defaultPaths());
        EXPECT_FALSE(scheduler.acquire()) << "a tarvex starting now finds the lock taken";
        ASSERT_TRUE((*direct)->control().add(request("Backup")).ok());
        ASSERT_TRUE((*direct)->control().add(request("Report")).ok());
        // The event was added as "Backup"; titles are matched without regard to case.
        EXPECT_TRUE((*direct)->control().setDisabled("backup", true).ok());
    }
    EXPECT_EQ(titlesInFile(), (std::vector<std::string>{"Backup", "Report"}));
    // The block above has ended the first DirectEvents and so given back its lock, without which
    // this call would be refused.
    auto again = open();
    ASSERT_TRUE(again.ok());
    Result<EventSummary> backup = (*again)->control().show("Backup");
    ASSERT_TRUE(backup.ok());
    EXPECT_TRUE(backup->disabled);
    EXPECT_TRUE((*again)->control().remove("Report", "").ok());
    // again is still open here, so a removal reaches the file at once and does not wait for the
    // close.
    EXPECT_EQ(titlesInFile(), std::vector<std::string>{"Backup"});
    // Changes to the list work without a scheduler, but running an event needs one, so this is an
    // error and not a silent success.
    Status ran = (*again)->control().run("Backup");
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.error().message, "no tarvex is running to run the event");
}

TEST_F(DirectEventsTest, ARunningSchedulersLockKeepsItsFileUntouched) {
    {
        auto direct = open();
        ASSERT_TRUE(direct.ok());
        ASSERT_TRUE((*direct)->control().add(request("Backup")).ok());
    }
    const std::string before = files::readFile(eventFile()).value();
    SingleInstanceLock scheduler(SingleInstanceLock::defaultPaths());
    ASSERT_TRUE(scheduler.acquire());
    // Both locks are in this one process, and the second is refused all the same.
    auto direct = open();
    ASSERT_FALSE(direct.ok());
    EXPECT_EQ(direct.error().message, "a tarvex holds the data directory's lock but does not answer on this "
                                      "session bus; nothing was changed");
    EXPECT_EQ(files::readFile(eventFile()).value(), before);
}

TEST_F(DirectEventsTest, ALockThatCannotBeTakenChangesNothing) {
    // A directory in the place of the lock file makes taking the lock fail outright, which is
    // reported differently from a lock that somebody holds.
    fs::create_directory(m_base / "run" / "tarvex.lock");
    auto direct = open();
    ASSERT_FALSE(direct.ok());
    EXPECT_TRUE(direct.error().message.starts_with("cannot take the lock")) << direct.error().message;
    EXPECT_TRUE(direct.error().message.ends_with("; nothing was changed")) << direct.error().message;
    EXPECT_FALSE(fs::exists(eventFile()));
}

TEST_F(DirectEventsTest, ADamagedFileIsLeftWhereItIsForTarvex) {
    ASSERT_TRUE(files::writeFileAtomically(eventFile(), "not an event file").ok());
    auto direct = open();
    ASSERT_FALSE(direct.ok());
    EXPECT_NE(direct.error().message.find("start tarvex to have it set aside"), std::string::npos)
        << direct.error().message;
    EXPECT_EQ(files::readFile(eventFile()).value(), "not an event file");
    // A damaged file that was set aside would show as a neighbour whose name begins with
    // tarvex.bin. The loop accepts the file itself and unrelated names, but no such neighbour.
    for (const auto& entry : fs::directory_iterator(m_base / "data")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "tarvex.bin" || !name.starts_with("tarvex.bin")) << name << " set aside";
    }
}

TEST_F(DirectEventsTest, RemovingAsksForThePasswordOfThePasswordFile) {
    // The password is saved into the data directory that the control works on. Without one, as in
    // the first test, an empty password is enough to remove an event.
    PasswordSettings settings;
    settings.directory = (m_base / "data").string();
    settings.hashCost = 4;
    Password password;
    ASSERT_TRUE(password.change("Secret", settings.hashCost).ok());
    ASSERT_TRUE(SavePassword(password, settings).ok());
    auto direct = open();
    ASSERT_TRUE(direct.ok());
    ASSERT_TRUE((*direct)->control().add(request("Backup")).ok());
    // A missing password has an error code of its own, so a caller can tell that it should ask for
    // one; a wrong password is told by its message.
    Status removed = (*direct)->control().remove("Backup", "");
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().code, kControlPasswordRequired);
    removed = (*direct)->control().remove("Backup", "Wrong");
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().message, "Password is incorrect. Access denied.");
    EXPECT_TRUE((*direct)->control().remove("Backup", "Secret").ok());
}

TEST_F(DirectEventsTest, CatchUpIsKeptInTheRunHistoryWhichReadingDoesNotMake) {
    auto direct = open();
    ASSERT_TRUE(direct.ok());
    ASSERT_TRUE((*direct)->control().add(request("Plain")).ok());
    // Asking for the flag while there is no history file gives false and must not create the file.
    // The check for its absence has to come before the add with catchUp, which does create it.
    EXPECT_FALSE((*direct)->control().show("Plain")->catchUp);
    EXPECT_FALSE(fs::exists(m_base / "data" / "tarvex-history.db")) << "nothing asked for it yet";
    AddRequest add = request("Missed");
    add.catchUp = true;
    ASSERT_TRUE((*direct)->control().add(add).ok());
    EXPECT_TRUE((*direct)->control().show("Missed")->catchUp);
    EXPECT_TRUE(fs::exists(m_base / "data" / "tarvex-history.db"));
}

} // namespace

} // namespace tarv::test
