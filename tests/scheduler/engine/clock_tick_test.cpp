/*
 * Drives ClockTick on a virtual event loop and checks when it runs events, holds them back, opens
 * warnings, writes the clock and ends a timed pause. The usual path is to add events, set the
 * clock, call start() and advance the loop, which fires the timers that came due. Runner, warnings
 * and display write to a shared journal, while the pause receiver keeps tick counts of its own.
 * The macro playing and recording flags are global, so they are set and cleared around the tests.
 */
#include "scheduler/engine/clock_tick.h"

#include "platform/core/fake/virtual_time.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/clock_display.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/event_runner.h"
#include "scheduler/engine/macro_flags.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/engine/timed_pause.h"
#include "scheduler/engine/warning_windows.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace tarv::test {

namespace {

// Every fake writes into one journal so the order of the tick's steps shows.
struct Journal {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
};

// Local time in whole seconds: a run at 10:01:00.500 is journaled as 10:01:00, and the daylight
// saving tests see the clock of their own zone.
std::string clockAt(const Clock& clock) {
    const std::tm fields = localTime(clock.now());
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &fields);
    return text;
}

class FakeRunner final : public EventRunner {
  public:
    FakeRunner(Journal& journal, const Clock& clock) : m_journal(journal), m_clock(clock) {}
    // The line is written before the flag changes. An event with a macro thereby blocks the runs
    // that come after it until a test reports the end of the macro.
    void runEvent(CEvent& event) override {
        m_journal.add("run " + event.m_strTitle + " " + clockAt(m_clock));
        // As the macro manager does when the recorder accepts an event's macro.
        if (!event.m_strMacro.empty())
            setMacroPlaying(true);
    }
    // These two lines bracket the check of a minute's due events. A held run is released outside
    // them, so the journal tells the two kinds of run apart.
    void beginRuns() override { m_journal.add("due check begins"); }
    void endRuns() override { m_journal.add("due check ends"); }
    Journal& m_journal;
    const Clock& m_clock;
};

// Nothing here closes a window: once opened, a title stays in m_open and goes on being ticked for
// the rest of the test.
class FakeWarnings final : public WarningWindows {
  public:
    explicit FakeWarnings(Journal& journal) : m_journal(journal) {}
    std::vector<std::string> openTitles() const override {
        std::vector<std::string> titles;
        for (const auto& [title, event] : m_open)
            titles.push_back(title);
        return titles;
    }
    void tick(const std::string& title) override {
        m_journal.add("warning tick " + title);
        m_ticks[title]++;
    }
    void open(CEvent& event) override {
        m_journal.add("warning open " + event.m_strTitle);
        // The flag is how the tick learns that this event's window is already up; with it set, the
        // next due time runs the event instead of opening a second window.
        event.m_bWarningOpen = 1;
        m_open[event.m_strTitle] = &event;
    }
    Journal& m_journal;
    // Keyed by title, and the pointer is never followed, so a test may put in a title with a null
    // event.
    std::map<std::string, CEvent*> m_open;
    std::map<std::string, int> m_ticks;
};

class FakeDisplay final : public ClockDisplay {
  public:
    FakeDisplay(Journal& journal, const Clock& clock) : m_journal(journal), m_clock(clock) {}
    bool isMinimized() const override { return m_minimized; }
    void setClockText(ClockText which, const std::string& text) override {
        m_texts[which] = text;
        m_writes.push_back(which);
        // The seconds are written on each tick while the form is not minimized, so this write
        // stands for the tick itself. While minimized, no tick is recorded here.
        if (which == ClockText::Seconds) {
            m_journal.add("clock");
            m_ticksAt.push_back(m_clock.wallTime());
        }
    }
    Journal& m_journal;
    const Clock& m_clock;
    // Wall time of every tick, to the nanosecond.
    std::vector<std::chrono::nanoseconds> m_ticksAt;
    bool m_minimized = false;
    std::map<ClockText, std::string> m_texts;
    // Keeps repeated writes that m_texts would hide, so tests can count how many fields a tick
    // touched.
    std::vector<ClockText> m_writes;
};

class FakePause final : public TimedPauseReceiver {
  public:
    explicit FakePause(const Clock& clock) : m_clock(clock) {}
    // Notes the tick count and not just a call, so a test can check both how often a pause ended
    // and after how many milliseconds.
    void timePauseDone() override { m_doneAtTick.push_back(m_clock.tickCount()); }
    const Clock& m_clock;
    std::vector<std::uint32_t> m_doneAtTick;
};

class ClockTickTest : public ::testing::Test {
  protected:
    // The flags outlive a test object. Clearing them here and again in the destructor keeps a
    // macro left playing by one test from holding back the runs of the next.
    ClockTickTest() {
        setMacroPlaying(false);
        setMacroRecording(false);
    }
    ~ClockTickTest() override {
        setMacroPlaying(false);
        setMacroRecording(false);
    }

    CEvent& addEvent(const std::string& title, const StartFields& start, const char* frequency = "Once") {
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = title;
        // The command must not be empty: a due event with neither command nor warning is passed
        // over without a run.
        event->m_strCommand = "/usr/bin/" + title;
        BuildPattern(event->m_time, start, frequency);
        return m_data.addEvent(std::move(event));
    }

    // Starts the one-second timer with the clock at that moment of 10 July 1995.
    void startAt(int hour, int minute, int second) {
        // The clock is set before start(), because the first tick falls on the next wall-clock
        // second: started at 8:30:05, it comes at 8:30:06.
        m_loop.clock().setNow(test::localMoment(1995, 7, 10, hour, minute, second));
        m_tick.start();
    }

    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        for (const std::string& line : m_journal.lines) {
            if (line.rfind("run ", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    // Declared first, so the zone is set before any other member exists and restored after the
    // last one is gone.
    test::ScopedTimeZone m_zone{"UTC"};
    fake::VirtualEventLoop m_loop;
    Journal m_journal;
    CBaseData m_data;
    FakeRunner m_runner{m_journal, m_loop.clock()};
    FakeWarnings m_warnings{m_journal};
    FakeDisplay m_display{m_journal, m_loop.clock()};
    FakePause m_pause{m_loop.clock()};
    // Declared last, so it is destroyed first, while the loop and the fakes it refers to are still
    // alive.
    ClockTick m_tick{m_data, m_loop.clock(), m_loop, m_runner, m_warnings, m_display, m_pause};
};

TEST_F(ClockTickTest, TheMinuteOfTheStartIsNeverTested) {
    struct Case {
        int startSecond;
    };
    // The check is armed by a second above 30 and made at the next second below 30. Started at
    // 10:00:10, the clock passes 10:00:11 to 10:00:29 unarmed, arms at 10:00:31 and checks at
    // 10:01:00. That is why at1000 never runs, even when started at second 0.
    for (const Case c : {Case{10}, Case{45}, Case{0}, Case{29}, Case{31}}) {
        m_journal.lines.clear();
        m_data.clear();
        addEvent("at1000", {1995, 7, 10, 10, 0, Meridiem::AM});
        addEvent("at1001", {1995, 7, 10, 10, 1, Meridiem::AM});
        // A fresh clock per case: the armed flag lives as long as the form.
        ClockTick started(m_data, m_loop.clock(), m_loop, m_runner, m_warnings, m_display, m_pause);
        m_loop.clock().setNow(test::localMoment(1995, 7, 10, 10, 0, c.startSecond));
        started.start();
        // Long enough for later minutes to be checked too, which shows that at1001 does not run a
        // second time.
        m_loop.advance(3 * 60 * 1000);
        const std::vector<std::string> expected = {"run at1001 10:01:00"};
        EXPECT_EQ(runs(), expected) << "started at 10:00:" << c.startSecond;
    }
}

TEST_F(ClockTickTest, LateTicksTestTheFirstSecondBelowThirtyAfterOneAboveIt) {
    // Ticks every 25 s from 10:00:45: 10:01:10 follows 10:00:45, so that is the check of 10:01.
    addEvent("at1001", {1995, 7, 10, 10, 1, Meridiem::AM});
    m_loop.clock().setNow(test::localMoment(1995, 7, 10, 10, 0, 45));
    // tick() is called by hand, with no timer. The six ticks fall at 10:00:45, 10:01:10, 10:01:35,
    // 10:02:00, 10:02:25 and 10:02:50: the first arms, the second checks 10:01, and the later ones
    // find nothing due.
    for (int i = 0; i < 6; ++i) {
        m_tick.tick();
        m_loop.clock().advance(25000);
    }
    const std::vector<std::string> expected = {"run at1001 10:01:10"};
    EXPECT_EQ(runs(), expected);

    // A tick at :30 neither arms nor checks: 10:05:30 then 10:06:00 tests nothing.
    m_journal.lines.clear();
    m_data.clear();
    addEvent("at1006", {1995, 7, 10, 10, 6, Meridiem::AM});
    m_loop.clock().setNow(test::localMoment(1995, 7, 10, 10, 4, 50));
    m_tick.tick(); // arms, checks 10:05 at the next tick
    // This check uses up the arming from 10:04:50, so another second above 30 is needed before
    // 10:06 can be tested.
    m_loop.clock().setNow(test::localMoment(1995, 7, 10, 10, 5, 0));
    m_tick.tick();
    m_loop.clock().setNow(test::localMoment(1995, 7, 10, 10, 5, 30));
    m_tick.tick();
    m_loop.clock().setNow(test::localMoment(1995, 7, 10, 10, 6, 0));
    m_tick.tick();
    EXPECT_TRUE(runs().empty());
}

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Wall time of a moment of 10 July 1995 plus some milliseconds.
nanoseconds wallAt(int hour, int minute, int second, int ms = 0) {
    return seconds(test::localMoment(1995, 7, 10, hour, minute, second)) + milliseconds(ms);
}

TEST_F(ClockTickTest, TicksFallOnTheWallClockSecondWhateverTheStartPhase) {
    for (int phaseMs : {0, 1, 300, 999}) {
        m_display.m_ticksAt.clear();
        ClockTick started(m_data, m_loop.clock(), m_loop, m_runner, m_warnings, m_display, m_pause);
        m_loop.clock().setWallTime(wallAt(10, 0, 10, phaseMs));
        started.start();
        // Stops one nanosecond short of the next full second. For phase 300 that is 700 ms less 1
        // ns, and even for phase 0 the first tick is a full second away.
        m_loop.advance(wallAt(10, 0, 11) - wallAt(10, 0, 10, phaseMs) - nanoseconds(1));
        EXPECT_TRUE(m_display.m_ticksAt.empty()) << "no tick before the next second, phase " << phaseMs;
        // The missing nanosecond brings the tick at 10:00:11 and the four seconds bring those at
        // 12 to 15, five in all.
        m_loop.advance(nanoseconds(1) + seconds(4));
        const std::vector<nanoseconds> expected = {wallAt(10, 0, 11), wallAt(10, 0, 12), wallAt(10, 0, 13),
                                                   wallAt(10, 0, 14), wallAt(10, 0, 15)};
        EXPECT_EQ(m_display.m_ticksAt, expected) << "phase " << phaseMs;
    }
}

TEST_F(ClockTickTest, ALateTickIsOneTickAndStillChecksItsMinuteOnce) {
    struct Case {
        const char* what;
        int lastSecond; // of 10:00, the last tick before the loop stalls
        int stallMs;
        int dueMinute; // of 10:xx, where the late tick lands
        std::vector<nanoseconds> ticksAfter;
        const char* run;
    };
    const Case cases[] = {
        {"a busy loop",
         59,
         1500,
         1,
         {wallAt(10, 1, 0, 500), wallAt(10, 1, 1), wallAt(10, 1, 2), wallAt(10, 1, 3)},
         "run due 10:01:00"},
        {"a suspended machine",
         45,
         615300,
         11,
         {wallAt(10, 11, 0, 300), wallAt(10, 11, 1), wallAt(10, 11, 2), wallAt(10, 11, 3)},
         "run due 10:11:00"},
    };
    for (const Case& c : cases) {
        m_journal.lines.clear();
        m_data.clear();
        addEvent("due", {1995, 7, 10, 10, c.dueMinute, Meridiem::AM});
        ClockTick started(m_data, m_loop.clock(), m_loop, m_runner, m_warnings, m_display, m_pause);
        // Starting 600 ms before the wanted second puts the last punctual tick exactly on it,
        // whatever lastSecond is.
        m_loop.clock().setWallTime(wallAt(10, 0, c.lastSecond - 1, 400));
        started.start();
        m_loop.advance(milliseconds(600));
        ASSERT_EQ(m_display.m_ticksAt.back(), wallAt(10, 0, c.lastSecond)) << c.what;
        m_display.m_ticksAt.clear();
        // Both stalls begin after a tick above second 30, so the check is armed. 10:00:59 plus 1.5
        // s gives 10:01:00.500, and 10:00:45 plus 615.3 s gives 10:11:00.300. Each late tick is
        // below 30 and checks the minute it lands in.
        m_loop.stall(milliseconds(c.stallMs));
        m_loop.advance(seconds(3));
        EXPECT_EQ(m_display.m_ticksAt, c.ticksAfter) << c.what << ": one late tick, then back on the second";
        EXPECT_EQ(runs(), std::vector<std::string>{c.run}) << c.what;
    }
}

TEST_F(ClockTickTest, AWallClockSetBackOrForwardTicksEachSecondOnce) {
    m_loop.clock().setWallTime(wallAt(10, 0, 4, 0));
    m_tick.start();
    m_loop.advance(seconds(1));
    // Set back 400 ms: the timer comes at 10:00:05.600, a second that has had its tick.
    m_loop.clock().setWallTime(m_loop.clock().wallTime() - milliseconds(400));
    // From 10:00:04.600 this reaches 10:00:06.000. The timer at 05.600 writes nothing and waits
    // another 400 ms, so second 5 does not appear twice.
    m_loop.advance(milliseconds(1400));
    // Set forward 2.3 s: the timer set for 10:00:07 comes at 10:00:09.300 and ticks, then the
    // clock is back on the second.
    m_loop.clock().setWallTime(m_loop.clock().wallTime() + milliseconds(2300));
    // From 10:00:08.300 this reaches 10:00:10.000. Seconds 7 and 8 were jumped over and get no
    // tick of their own.
    m_loop.advance(milliseconds(1700));
    const std::vector<nanoseconds> expected = {wallAt(10, 0, 5), wallAt(10, 0, 6), wallAt(10, 0, 9, 300),
                                               wallAt(10, 0, 10)};
    EXPECT_EQ(m_display.m_ticksAt, expected);
}

TEST_F(ClockTickTest, StepsRunInTheirFixedOrder) {
    CEvent& warned = addEvent("warned", {1995, 7, 10, 10, 1, Meridiem::AM});
    warned.m_bWarning = 1;
    addEvent("plain", {1995, 7, 10, 10, 1, Meridiem::AM});
    // Its start has passed, so the due check will not pick it up; it can only run through the
    // RunEvent call below.
    CEvent& held = addEvent("held", {1995, 7, 10, 9, 0, Meridiem::AM});
    startAt(10, 0, 58);
    // While the flag is set, RunEvent puts the event in the queue instead of running it. Clearing
    // the flag afterwards lets the next tick release it.
    setMacroPlaying(true);
    m_tick.RunEvent(held);
    setMacroPlaying(false);
    m_warnings.m_open["older"] = nullptr;
    // Covers the ticks at 10:00:59 and 10:01:00. Open windows are ticked before the due check, so
    // the window of "warned", opened in the second tick, is not itself ticked until a second
    // later.
    m_loop.advance(2000);
    const std::vector<std::string> expected = {
        "warning tick older", "clock",         "run held 10:00:59", // 10:00:59 arms
        "warning tick older", "clock",         "due check begins",  "warning open warned",
        "run plain 10:01:00", "due check ends"};
    EXPECT_EQ(m_journal.lines, expected);
}

TEST_F(ClockTickTest, DueEventsWithWarningsAndEmptyCommands) {
    CEvent& warned = addEvent("warned", {1995, 7, 10, 10, 1, Meridiem::AM}, "Daily");
    warned.m_bWarning = 1;
    CEvent& snoozing = addEvent("snoozing", {1995, 7, 10, 10, 1, Meridiem::AM}, "Daily");
    snoozing.m_bWarning = 1;
    // Marks the window as already open, so this event runs when due although it has a warning.
    snoozing.m_bWarningOpen = 1;
    CEvent& empty = addEvent("empty", {1995, 7, 10, 10, 1, Meridiem::AM}, "Daily");
    empty.m_strCommand.clear();
    CEvent& emptyWarned = addEvent("emptyWarned", {1995, 7, 10, 10, 1, Meridiem::AM}, "Daily");
    emptyWarned.m_strCommand.clear();
    // The warning is looked at before the command: a window opens even though there is nothing to
    // run.
    emptyWarned.m_bWarning = 1;
    startAt(10, 0, 40);
    m_loop.advance(30000);
    std::vector<std::string> expected = {"warning open warned", "run snoozing 10:01:00",
                                         "warning open emptyWarned"};
    std::vector<std::string> seen;
    for (const std::string& line : m_journal.lines) {
        if (line.rfind("warning open", 0) == 0 || line.rfind("run", 0) == 0)
            seen.push_back(line);
    }
    EXPECT_EQ(seen, expected);

    // A day later the first window is still open: the event runs at once, no second window.
    m_journal.lines.clear();
    // Ends at 10:01:10 on the next day, after one more check of 10:01. The event emptyWarned now
    // has its window open and no command, so nothing is journaled for it.
    m_loop.advance(24 * 3600 * 1000);
    seen.clear();
    for (const std::string& line : m_journal.lines) {
        if (line.rfind("warning open", 0) == 0 || line.rfind("run", 0) == 0)
            seen.push_back(line);
    }
    expected = {"run warned 10:01:00", "run snoozing 10:01:00"};
    EXPECT_EQ(seen, expected);
    // The window opened at 10:01:00 on the first day and is ticked from the following second: 10
    // ticks that day and 86400 in the day after.
    EXPECT_GT(m_warnings.m_ticks["warned"], 86000) << "open windows are ticked every second";
}

TEST_F(ClockTickTest, HeldRunsGoOnePerSecondMostRecentFirst) {
    addEvent("first", {1995, 7, 10, 10, 1, Meridiem::AM});
    // The macro matters once this event runs: FakeRunner then sets the playing flag and blocks
    // whatever is still held.
    addEvent("second", {1995, 7, 10, 10, 1, Meridiem::AM}).m_strMacro = "Login";
    addEvent("third", {1995, 7, 10, 10, 1, Meridiem::AM});
    startAt(10, 0, 50);
    setMacroPlaying(true);
    m_loop.advance(15000); // to 10:01:05
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(m_tick.pendingCount(), 3u);

    // This notification is handled but leaves the playing flag set, so three more ticks release
    // nothing.
    EXPECT_EQ(m_tick.handleMessage(WM_RECORDER_NOTIFY, 7, 0), 0) << "a recording ended";
    m_loop.advance(3000);
    EXPECT_TRUE(runs().empty());

    // A first parameter of 0 clears the playing flag. The clock stands at 10:01:08, so the newest
    // held run goes at 10:01:09.
    EXPECT_EQ(m_tick.handleMessage(WM_RECORDER_NOTIFY, 0, 0), 0);
    m_loop.advance(10000); // to 10:01:18; "second" starts a macro at 10:01:10
    std::vector<std::string> expected = {"run third 10:01:09", "run second 10:01:10"};
    EXPECT_EQ(runs(), expected);
    EXPECT_EQ(m_tick.pendingCount(), 1u) << "put back while the macro plays";

    EXPECT_EQ(m_tick.onRecorderNotify(0), 0);
    // "first" waited from 10:01:00 to 10:01:19, since the last one queued is the first to leave.
    m_loop.advance(1000);
    expected.push_back("run first 10:01:19");
    EXPECT_EQ(runs(), expected);
    EXPECT_EQ(m_tick.pendingCount(), 0u);
}

TEST_F(ClockTickTest, TheSeventeenthHeldRunIsDropped) {
    for (int i = 0; i < 17; ++i)
        addEvent("e" + std::to_string(i), {1995, 7, 10, 10, 1, Meridiem::AM});
    startAt(10, 0, 50);
    // Recording holds runs back just as playing does.
    setMacroRecording(true);
    m_loop.advance(11000);
    EXPECT_EQ(m_tick.pendingCount(), ClockTick::kPendingLimit);
    setMacroRecording(false);
    m_loop.advance(30000);
    const std::vector<std::string> seen = runs();
    ASSERT_EQ(seen.size(), 16u);
    // The queue takes e0 to e15 and refuses e16, so the one lost is the newest, not the oldest.
    // Released from the newest down, one per second, the sixteen need 10:01:02 to 10:01:17.
    EXPECT_EQ(seen.front(), "run e15 10:01:02");
    EXPECT_EQ(seen.back(), "run e0 10:01:17");
}

TEST_F(ClockTickTest, AHeldRunOfADeletedEventIsForgotten) {
    CEvent& kept = addEvent("kept", {1995, 7, 10, 9, 0, Meridiem::AM});
    CEvent& deleted = addEvent("deleted", {1995, 7, 10, 9, 0, Meridiem::AM});
    startAt(10, 0, 0);
    setMacroPlaying(true);
    m_tick.RunEvent(kept);
    m_tick.RunEvent(deleted);
    // Index 1 is "deleted"; its reference must not be used from here on. The newcomer then takes
    // the free place in the list, and the held run must not pass over to it.
    m_data.removeEvent(1);
    addEvent("newcomer", {1995, 7, 10, 9, 0, Meridiem::AM});
    setMacroPlaying(false);
    m_loop.advance(3000);
    // The forgotten entry is on top of the queue and uses up the tick at 10:00:01, so "kept" has
    // to wait for the next one.
    const std::vector<std::string> expected = {"run kept 10:00:02"};
    EXPECT_EQ(runs(), expected);
    EXPECT_EQ(m_tick.pendingCount(), 0u);
}

TEST_F(ClockTickTest, ClockTextsOnlyWhileNotMinimized) {
    startAt(8, 30, 5);
    m_loop.advance(1000);
    EXPECT_EQ(m_display.m_texts[ClockText::Weekday], "Monday");
    EXPECT_EQ(m_display.m_texts[ClockText::Date], "July 10, 1995");
    EXPECT_EQ(m_display.m_texts[ClockText::HourMinute], "08 :30 :");
    EXPECT_EQ(m_display.m_texts[ClockText::AmPm], "AM");
    EXPECT_EQ(m_display.m_texts[ClockText::Seconds], "06");
    // The first tick after the start fills in all five texts, as nothing has been shown before.
    EXPECT_EQ(m_display.m_writes.size(), 5u);

    m_loop.advance(1000);
    EXPECT_EQ(m_display.m_writes.size(), 6u) << "only the seconds within a minute";
    EXPECT_EQ(m_display.m_texts[ClockText::Seconds], "07");

    struct Case {
        const char* name;
        std::uint32_t minimizedMs;
        std::size_t writes;
    };
    const Case cases[] = {
        {"restored within the minute", 10000, 1},
        {"restored after the minute changed", 60000, 5},
        {"restored exactly an hour later", 3600000, 5},
    };
    for (const Case& c : cases) {
        m_display.m_minimized = true;
        m_display.m_writes.clear();
        // Going on from 8:30:07, the ticks after restoring come at 8:30:18, 8:31:19 and 9:31:20.
        // In the last case the minute is 31 as before and only the hour differs, yet all five
        // texts are written again.
        m_loop.advance(c.minimizedMs);
        EXPECT_TRUE(m_display.m_writes.empty()) << c.name;
        m_display.m_minimized = false;
        // Every case ends at second 8, 9 or 10 of a minute, so the next tick stays in it.
        m_loop.advance(1000);
        EXPECT_EQ(m_display.m_writes.size(), c.writes) << c.name;
    }
    EXPECT_EQ(m_display.m_texts[ClockText::HourMinute], "09 :31 :");
}

TEST_F(ClockTickTest, ClockTextsAfternoon) {
    startAt(13, 5, 0);
    m_loop.advance(1000);
    EXPECT_EQ(m_display.m_texts[ClockText::HourMinute], "01 :05 :");
    EXPECT_EQ(m_display.m_texts[ClockText::AmPm], "PM");
    EXPECT_EQ(m_display.m_texts[ClockText::Seconds], "01");
}

TEST_F(ClockTickTest, TimedPauseWaitsOnTheLoopUntilItsTimeHasPassed) {
    struct Case {
        WParam seconds;
        std::uint32_t startTick;
    };
    // 70 s is 70000 ms, more than 16 bits can hold. Starting at 0xFFFFFFF0, the tick count wraps
    // to 0 after 16 ms, so the wait has to go by elapsed time and not by comparing with an end
    // value. A pause of 0 s still takes 1 ms.
    for (const Case c : {Case{70, 5000}, Case{70, 0xFFFFFFF0u}, Case{1, 0}, Case{0, 100}}) {
        m_pause.m_doneAtTick.clear();
        m_loop.clock().setTickCount(c.startTick);
        m_tick.start();
        EXPECT_EQ(m_tick.handleMessage(WM_RECORDER_TIMEDPAUSE, c.seconds, 0), 0);
        EXPECT_TRUE(m_tick.isPauseWaitActive());
        // The wait is one timer beside the clock's, and nothing is re-posted meanwhile.
        EXPECT_EQ(m_loop.activeTimers(), 2u);
        EXPECT_EQ(m_loop.pendingPosts(), 0u);
        const std::uint32_t targetMs = static_cast<std::uint32_t>(c.seconds * 1000);
        m_loop.advance(targetMs / 2);
        // The recorder asking again while the wait runs does not restart it.
        m_tick.onTimedPause(0);
        // The rest is found by subtraction, so both parts add up to the target even if halving
        // rounds down. Had the repeated call restarted the wait with 0 s, the pause would have
        // ended by now.
        m_loop.advance(targetMs - targetMs / 2);
        EXPECT_TRUE(m_pause.m_doneAtTick.empty()) << c.seconds << " s: not yet at exactly the target";
        m_loop.advance(1);
        ASSERT_EQ(m_pause.m_doneAtTick.size(), 1u) << c.seconds;
        // The difference is taken modulo 2^32, which keeps it right across the wrap: 69985 less
        // 0xFFFFFFF0 is 70001.
        EXPECT_EQ(static_cast<std::uint32_t>(m_pause.m_doneAtTick[0] - c.startTick), targetMs + 1);
        EXPECT_FALSE(m_tick.isPauseWaitActive());
        EXPECT_EQ(m_loop.activeTimers(), 1u);
        m_loop.advance(100000);
        EXPECT_EQ(m_pause.m_doneAtTick.size(), 1u) << "once per pause";
        // Removes this case's clock timer, so that the timer counts of the next case start from
        // none.
        m_tick.stop();
    }
}

TEST_F(ClockTickTest, TheFormKeepsTickingDuringATimedPause) {
    startAt(10, 0, 0);
    m_tick.onTimedPause(70);
    // The wait ends 1 ms after the 70 s, at 10:01:10.001, and by then the tick of second 10 has
    // been made.
    m_loop.advance(70001);
    EXPECT_EQ(m_pause.m_doneAtTick.size(), 1u);
    EXPECT_EQ(m_display.m_texts[ClockText::HourMinute], "10 :01 :");
    EXPECT_EQ(m_display.m_texts[ClockText::Seconds], "10");
}

TEST_F(ClockTickTest, OtherMessagesAreNotHandled) {
    setMacroPlaying(true);
    // An empty result tells the caller that the message was not taken, unlike 0, which means
    // handled. The playing flag stays as it was.
    EXPECT_EQ(m_tick.handleMessage(WM_USER + 101, 0, 0), std::nullopt);
    EXPECT_TRUE(IsMacroPlaying());
    EXPECT_EQ(m_tick.handleMessage(WM_RECORDER_NOTIFY, 0, 0), 0);
    EXPECT_FALSE(IsMacroPlaying());
}

TEST_F(ClockTickTest, StoppingEndsTheTicksAndAPendingPauseWait) {
    startAt(10, 0, 0);
    m_tick.onTimedPause(5);
    {
        ClockTick other(m_data, m_loop.clock(), m_loop, m_runner, m_warnings, m_display, m_pause);
        other.start();
        other.onTimedPause(5);
        // Two clocks on one loop, each with a timer for the seconds and one for its pause. Leaving
        // the block destroys the second clock without a stop() call, and its two timers go with
        // it.
        EXPECT_EQ(m_loop.activeTimers(), 4u);
    }
    EXPECT_EQ(m_loop.activeTimers(), 2u) << "a destroyed clock leaves no timer behind";
    m_tick.stop();
    m_display.m_writes.clear();
    m_loop.advance(10000);
    EXPECT_TRUE(m_display.m_writes.empty());
    EXPECT_EQ(m_pause.m_doneAtTick.size(), 1u);
}

} // namespace

namespace {

// Debian cron's rule for daylight saving, on the virtual clock in real zones: a wall-clock
// minute that comes twice runs its events once; the events of skipped minutes run once, right
// after the change. The runner prints the local wall clock of each run.
TEST(ClockTickDaylightSaving, RepeatedMinutesRunOnceAndSkippedOnesRightAfter) {
    // Hours are given on the 24-hour clock and converted with To12Hour before BuildPattern sees
    // them.
    struct Event {
        const char* title;
        int hour24, minute;
        const char* frequency;
    };
    struct Case {
        const char* zone;
        int year, month, day, hour, minute; // local start of the clock
        // Local time can move by a different amount: 40 minutes from 1:50 on 31 March in Berlin
        // end at 3:30, since 2:00 to 3:00 does not exist, and 140 minutes from 1:50 on 27 October
        // end at 3:10, since that hour comes twice.
        int minutes;                        // absolute minutes it runs
        std::vector<Event> events;
        std::vector<std::string> expected;
    } cases[] = {
        {"Europe/Berlin",
         2024,
         3,
         31,
         1,
         50,
         40,
         {{"before", 1, 55, "Daily"},
          {"skipped", 2, 30, "Daily"},
          {"hourly", 0, 45, "Hourly"},
          {"after", 3, 0, "Daily"},
          {"later", 3, 5, "Daily"}},
         {"run before 01:55:00", "run skipped 03:00:00", "run hourly 03:00:00", "run after 03:00:00",
          "run later 03:05:00"}},
        {"Europe/Berlin",
         2024,
         10,
         27,
         1,
         50,
         140,
         {{"hourly15", 0, 15, "Hourly"},
          {"daily", 2, 30, "Daily"},
          {"hourly55", 0, 55, "Hourly"},
          {"after", 3, 0, "Daily"}},
         {"run hourly55 01:55:00", "run hourly15 02:15:00", "run daily 02:30:00", "run hourly55 02:55:00",
          "run after 03:00:00"}},
        {"America/New_York",
         2024,
         11,
         3,
         0,
         50,
         130,
         {{"daily", 1, 30, "Daily"}, {"weekly", 1, 45, "Weekly"}},
         {"run daily 01:30:00", "run weekly 01:45:00"}},
        {"America/New_York",
         2024,
         3,
         10,
         1,
         50,
         20,
         {{"daily", 2, 30, "Daily"}, {"once", 2, 0, "Once"}, {"notSkipped", 1, 59, "Daily"}},
         {"run notSkipped 01:59:00", "run once 03:00:00", "run daily 03:00:00"}},
        // An ordinary day: minutes are neither repeated nor made up.
        {"Europe/Berlin", 2024, 7, 10, 1, 50, 70, {{"daily", 2, 30, "Daily"}}, {"run daily 02:30:00"}},
    };
    // In the spring cases the skipped minutes are made up at 3:00 in order of time, before the
    // events of 3:00 itself: New York runs "once" of 2:00 before "daily" of 2:30, although "daily"
    // was added first. In autumn the first pass counts: in Berlin 2:15, 2:30 and 2:55 run then,
    // and their second coming is silent.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month) + "/" + std::to_string(c.day));
        // Must come before localMoment below, which reads the date in the zone of this case. It is
        // restored at the end of the round.
        test::ScopedTimeZone zone(c.zone);
        setMacroPlaying(false);
        fake::VirtualEventLoop loop;
        Journal journal;
        CBaseData data;
        FakeRunner runner{journal, loop.clock()};
        FakeWarnings warnings{journal};
        FakeDisplay display{journal, loop.clock()};
        FakePause pause{loop.clock()};
        for (const Event& e : c.events) {
            auto event = std::make_unique<CEvent>();
            event->m_strTitle = e.title;
            // Any text will do, as the fake runner does not execute it, but an empty one would
            // keep the event from running.
            event->m_strCommand = "true";
            const TwelveHour hour = To12Hour(e.hour24);
            // A week before, so that the Weekly one is due on the day of the change; Once on that day.
            const int day = std::string_view(e.frequency) == "Once" ? c.day : c.day - 7;
            BuildPattern(event->m_time,
                         {c.year, c.month, day, hour.hour, e.minute, hour.pm ? Meridiem::PM : Meridiem::AM},
                         e.frequency);
            data.addEvent(std::move(event));
        }
        ClockTick tick(data, loop.clock(), loop, runner, warnings, display, pause);
        // Second 40 lies above 30, so the very first tick arms and the next minute is the first to
        // be checked.
        loop.clock().setNow(test::localMoment(c.year, c.month, c.day, c.hour, c.minute, 40));
        tick.start();
        loop.advance(c.minutes * 60 * 1000);
        std::vector<std::string> runs;
        for (const std::string& line : journal.lines) {
            if (line.rfind("run ", 0) == 0)
                runs.push_back(line);
        }
        EXPECT_EQ(runs, c.expected);
    }
}

} // namespace

} // namespace tarv::test
