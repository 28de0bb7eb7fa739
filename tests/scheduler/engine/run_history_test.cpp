/*
 * Follows runs of events into the history store and checks which missed runs are made up for at
 * start. EventActions::runEvent starts a command on the fake shell, and the RunReports object set
 * on it writes the history entry and tells failures through an error line and a notification. How
 * a program ended arrives later, when a test calls endProgram. For catching up, the store holds
 * the last minute seen and the marks by title, and catchUpAtStart hands the events it picks to a
 * callback.
 */
#include "platform/core/fake/virtual_time.h"
#include "platform/notify/fake/fake_notifier.h"
#include "platform/shell/fake/fake_shell.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/catch_up.h"
#include "scheduler/engine/clock_display.h"
#include "scheduler/engine/clock_tick.h"
#include "scheduler/engine/event_actions.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/engine/run_reports.h"
#include "scheduler/engine/timed_pause.h"
#include "scheduler/engine/warning_windows.h"
#include "scheduler/history/history_store.h"
#include "tests/scheduler/engine/local_time_zone.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

namespace tarv::test {

namespace {

// EventActions needs a player by reference, but no test here looks at what is played.
class NoPlayer final : public EventMacroPlayer {
  public:
    void playEventMacro(const EventMacroPlay&) override {}
};

// Reports no open warning and opens none, so ClockTick can run without windows.
class NoWarnings final : public WarningWindows {
  public:
    std::vector<std::string> openTitles() const override { return {}; }
    void tick(const std::string&) override {}
    void open(CEvent&) override {}
};

class NoDisplay final : public ClockDisplay {
  public:
    bool isMinimized() const override { return true; }
    void setClockText(ClockText, const std::string&) override {}
};

class NoPause final : public TimedPauseReceiver {
  public:
    void timePauseDone() override {}
};

// Uses EXPECT because the ASSERT macros work only in functions that return void. A failed open
// gives null.
std::unique_ptr<HistoryStore> openStore(const std::string& path) {
    Result<std::unique_ptr<HistoryStore>> opened = HistoryStore::open(path);
    EXPECT_TRUE(opened.ok());
    return opened ? std::move(opened).value() : nullptr;
}

class RunHistoryTest : public ::testing::Test {
  protected:
    RunHistoryTest() {
        m_loop.clock().setNow(localMoment(2026, 3, 2, 9, 0, 5));
        m_actions.setLogPath(m_scratch.file("tarvex.log"));
        m_actions.setOutputDirectory(m_scratch.file("output"));
        m_actions.setReports(&m_reports);
        // With a window of this program open, the command xterm ends as Raised instead of starting
        // a second one.
        m_shell.addWindow({101, "/usr/bin/xterm", {0, 0}, false});
    }

    // Adds an event in March 2026, by default on the day the clock stands at. The hour is given
    // from 0 to 23. The event belongs to m_data, and the returned reference leads to it there.
    CEvent& addEvent(const std::string& title, std::string command, int hour = 10, int minute = 30,
                     const char* frequency = "Once", int day = 2) {
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = title;
        event->m_strCommand = std::move(command);
        // StartFields takes a 12-hour time: 0 becomes 12 AM, 9 stays 9 AM, 12 becomes 12 PM and 22
        // becomes 10 PM.
        const Meridiem meridiem = hour >= 12 ? Meridiem::PM : Meridiem::AM;
        const int twelve = hour % 12 == 0 ? 12 : hour % 12;
        BuildPattern(event->m_time, StartFields{2026, 3, day, twelve, minute, meridiem}, frequency);
        return m_data.addEvent(std::move(event));
    }
    // The tests rely on the newest run coming first, even where the clock stands still and several
    // entries share one start time.
    std::vector<HistoryEntry> entries() {
        Result<std::vector<HistoryEntry>> found = m_store->entries({});
        EXPECT_TRUE(found.ok());
        return found ? *found : std::vector<HistoryEntry>{};
    }

    // The order of the members matters. The zone and the scratch directory come before the store
    // that is opened in it, and the store, the notifier and the error lines before m_reports,
    // which refers to them. Destruction runs the other way round.
    ScopedTimeZone m_zone{"UTC"};
    ScratchDirectory m_scratch;
    fake::VirtualEventLoop m_loop;
    fake::FakeShell m_shell;
    fake::FakeNotifier m_notifier;
    std::unique_ptr<HistoryStore> m_store = openStore(m_scratch.file("tarvex-history.db"));
    std::vector<std::string> m_errorLines;
    RunReports m_reports{m_store.get(), &m_notifier,
                         [this](const std::string& line) { m_errorLines.push_back(line); }};
    CBaseData m_data;
    NoPlayer m_player;
    EventActions m_actions{m_data, m_loop.clock(), m_shell, m_player};
};

TEST_F(RunHistoryTest, EachRunLeavesOneEntryAndWhatWentWrongIsTold) {
    const ProgramEnd exitsThree{3, std::nullopt, 250, "some output\n"};
    const ProgramEnd notFound{127, std::nullopt, 3, "sh: 1: nosuch: not found\n"};
    const ProgramEnd fine{0, std::nullopt, 10, "fine\n"};
    // The outcome and what is told are separate. Exit status 3 leaves the outcome at Started but
    // is still told, while 127, the shell's status for a command it cannot find, makes it Failed.
    // A colon command with an unknown name fails without a program being started.
    const struct Case {
        const char* title;
        const char* command;
        bool startFails;
        const ProgramEnd* end;
        RunOutcome outcome;
        const char* error;
        std::optional<int> exitStatus;
        const char* told; // nullptr: nothing
    } cases[] = {
        {"Cannot", "/opt/nosuch --x", true, nullptr, RunOutcome::Failed, "No such file or directory",
         std::nullopt, "event \"Cannot\" could not run: No such file or directory"},
        {"Three", "exit-three", false, &exitsThree, RunOutcome::Started, "", 3,
         "event \"Three\": its command ended with exit status 3"},
        {"Missing", "nosuch", false, &notFound, RunOutcome::Failed, "command not found (exit status 127)",
         127, "event \"Missing\": its command failed: command not found (exit status 127)"},
        {"Fine", "true", false, &fine, RunOutcome::Started, "", 0, nullptr},
        {"Forward", "xterm", false, nullptr, RunOutcome::Raised, "", std::nullopt, nullptr},
        {"Logout", ":Exit Windows", false, nullptr, RunOutcome::Special, "", std::nullopt, nullptr},
        {"Colon", ":Exit", false, nullptr, RunOutcome::Failed, "no special function has this name",
         std::nullopt, "event \"Colon\" could not run: no special function has this name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        m_errorLines.clear();
        // The notifier keeps the notifications of earlier cases, so the count before the run is
        // what the later checks compare with.
        const std::size_t notified = m_notifier.notifications().size();
        m_shell.setStartResult(c.startFails ? kStartFileNotFound : kStartSucceeded);
        CEvent& event = addEvent(c.title, c.command);
        m_actions.runEvent(event);
        // Has to come before the entries are read: exit status, duration and output become known
        // with the end of the program. Cases without an end have no program to wait for.
        if (c.end) {
            ASSERT_TRUE(m_shell.endProgram(m_shell.lastStartedProcess(), *c.end));
        }
        std::vector<HistoryEntry> found = entries();
        ASSERT_FALSE(found.empty());
        const HistoryEntry& newest = found.front();
        EXPECT_EQ(newest.title, c.title);
        EXPECT_EQ(newest.command, c.command);
        // Nothing moves the virtual clock during the loop, so the start time matches exactly.
        EXPECT_EQ(newest.startedAt, m_loop.clock().now());
        EXPECT_EQ(newest.outcome, c.outcome);
        EXPECT_EQ(newest.error, c.error);
        EXPECT_FALSE(newest.catchUp);
        EXPECT_EQ(newest.end.has_value(), c.end != nullptr);
        if (c.end) {
            EXPECT_EQ(newest.end->exitStatus, c.exitStatus);
            EXPECT_EQ(newest.end->durationMs, c.end->durationMs);
            EXPECT_EQ(newest.end->output, c.end->output);
        }
        if (!c.told) {
            EXPECT_TRUE(m_errorLines.empty());
            EXPECT_EQ(m_notifier.notifications().size(), notified);
            continue;
        }
        // A failure gives one error line and one notification. The notification repeats that line
        // and adds the command.
        EXPECT_EQ(m_errorLines, std::vector<std::string>{c.told});
        ASSERT_EQ(m_notifier.notifications().size(), notified + 1);
        EXPECT_EQ(m_notifier.notifications().back().summary, std::string("Tarvex Plus: ") + c.title);
        EXPECT_EQ(m_notifier.notifications().back().body, std::string(c.told) + "\nCommand: " + c.command);
    }
    // Four of the seven cases also report an end or a failed start, yet the count stays at seven:
    // the end of a program completes its entry and does not add another.
    EXPECT_EQ(entries().size(), std::size(cases)) << "one entry per run";
    EXPECT_EQ(m_shell.outputDirectories().front(), m_scratch.file("output"));
}

TEST_F(RunHistoryTest, ARunGoesOnWhenItsHistoryCannotBeKept) {
    // A null store means that no history is kept, while the notifier and the error lines still
    // work.
    RunReports without(nullptr, &m_notifier,
                       [this](const std::string& line) { m_errorLines.push_back(line); });
    m_actions.setReports(&without);
    m_shell.setStartResult(kStartFileNotFound);
    CEvent& failing = addEvent("Cannot", "nosuch");
    m_actions.runEvent(failing);
    EXPECT_EQ(m_errorLines.size(), 1u) << "still told";
    m_shell.setStartResult(kStartSucceeded);
    CEvent& started = addEvent("Started", "true");
    m_actions.runEvent(started);
    // The start that failed counts as well, as the fake shell lists attempts.
    EXPECT_EQ(m_shell.starts().size(), 2u);
    // The end of a program must also be accepted when there is no entry to complete.
    EXPECT_TRUE(m_shell.endProgram(m_shell.lastStartedProcess(), ProgramEnd{0, std::nullopt, 1, ""}));
    // The text log does not depend on the history store and is still written.
    EXPECT_NE(test::readText(m_scratch.file("tarvex.log")), "");
}

// The last seen minute is excluded and the current one included. With the event due at 10:30, a
// last look at 10:30:00 means it was already checked, while 10:29:59 leaves it missed. A current
// time of 10:30:59 still counts as that minute, but 10:29:59 is too early. A gap of years must not
// hide the one due minute.
TEST(CatchUp, AMissedMinuteIsFoundOnBothSidesOfItsBounds) {
    ScopedTimeZone zone("UTC");
    CEvent once;
    BuildPattern(once.m_time, StartFields{2026, 3, 2, 10, 30, Meridiem::AM}, "Once");
    const std::time_t due = localMoment(2026, 3, 2, 10, 30);
    const std::time_t yearsLater = localMoment(2029, 3, 2, 10, 30);
    struct Case {
        std::time_t lastSeen;
        std::time_t now;
        bool caughtUp;
    } cases[] = {
        {due - 60, due, true},
        {due - 60, due + 59, true},
        {due - 60, due - 1, false},
        {due, due + 3 * 3600, false},
        {due - 1, due + 3 * 3600, true},
        {due - 3 * 3600, yearsLater, true},
        {localMoment(2025, 1, 1, 0, 0), yearsLater, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cameDueBetween(once, c.lastSeen, c.now), c.caughtUp)
            << c.lastSeen - due << " " << c.now - due;
    // These are the bounds of the first row, which was caught up, so the flag alone makes the
    // difference.
    once.m_bDisabled = 1;
    EXPECT_FALSE(cameDueBetween(once, due - 60, due));
}

// tarvex checks minutes up to 09:00, is not running from then on, and starts again at 12:00:10.
TEST_F(RunHistoryTest, AMarkedEventRunsOnceAfterAThreeHourGapAndOnlyWhenMarked) {
    // Advancing 15 seconds from 08:59:50 passes 09:00 once. Leaving the block destroys the tick,
    // which stands for the program ending.
    m_loop.clock().setNow(localMoment(2026, 3, 2, 8, 59, 50));
    {
        NoWarnings warnings;
        NoDisplay display;
        NoPause pause;
        ClockTick tick(m_data, m_loop.clock(), m_loop, m_actions, warnings, display, pause);
        tick.start();
        m_loop.advance(std::chrono::seconds(15));
    }
    // The tick is not given the store itself; the minute gets there by way of m_actions and its
    // reports. The rest of the test depends on this lower bound, hence the ASSERT.
    ASSERT_EQ(*m_store->lastSeenMinute(), std::optional<std::time_t>(localMoment(2026, 3, 2, 9, 0)));

    // By 12:00 Backup has missed 09:15, 10:15 and 11:15, and Report has missed 10:30. Mail missed
    // the same minutes as Backup but is not marked, and Tonight is marked but not due before
    // 22:00.
    addEvent("Backup", "backup", 9, 15, "Hourly");
    addEvent("Mail", "mail", 9, 15, "Hourly");
    addEvent("Report", "report", 10, 30, "Daily");
    addEvent("Tonight", "tonight", 22, 0, "Daily");
    for (const char* title : {"Backup", "Report", "Tonight"})
        ASSERT_TRUE(m_store->setCatchUp(title, true).ok());

    m_loop.clock().setNow(localMoment(2026, 3, 2, 12, 0, 10));
    std::vector<std::string> ran;
    // Notes the order of the runs, then runs the event as usual. Nothing here says that it is a
    // catch-up run, so the mark on the entries has to come from catchUpAtStart.
    auto run = [&](CEvent& event) {
        ran.push_back(event.m_strTitle);
        m_actions.runEvent(event);
    };
    EXPECT_EQ(catchUpAtStart(m_data, *m_store, m_actions, run, m_loop.clock().now()), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"Backup", "Report"}))
        << "once each, however many minutes came due";
    std::vector<HistoryEntry> found = entries();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].catchUp && found[1].catchUp);
    EXPECT_EQ(found[0].title, "Report");

    // The first call moved the last seen minute up to now, so a second call at the same time finds
    // no gap.
    EXPECT_EQ(catchUpAtStart(m_data, *m_store, m_actions, run, m_loop.clock().now()), 0u)
        << "the minutes are seen now";
    // Backup was added first. Running it again shows that the catch-up mark does not stick to
    // m_actions or to the event.
    CEvent& later = *m_data.m_events[0];
    m_actions.runEvent(later);
    EXPECT_FALSE(entries().front().catchUp) << "only the catch-up run is marked";
}

TEST_F(RunHistoryTest, NothingIsCaughtUpBeforeAnyMinuteWasSeen) {
    addEvent("Backup", "backup", 9, 15, "Hourly");
    ASSERT_TRUE(m_store->setCatchUp("Backup", true).ok());
    std::size_t runs = 0;
    EXPECT_EQ(catchUpAtStart(
                  m_data, *m_store, m_actions, [&](CEvent&) { ++runs; }, m_loop.clock().now()),
              0u);
    EXPECT_EQ(runs, 0u);
    // Even without anything to catch up, the start stores the current minute, 09:00:05 cut to
    // 09:00, which gives the next start a lower bound.
    EXPECT_EQ(*m_store->lastSeenMinute(), std::optional<std::time_t>(localMoment(2026, 3, 2, 9, 0)));
}

} // namespace

} // namespace tarv::test
