// A day of the scheduler on the virtual clock: a thousand events of every frequency, some turned
// off and on again during the day, warning windows answered at random and macros playing at
// random. Every due run happens once in its minute and never outside it, and nothing piles up.
#include "platform/core/fake/virtual_time.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/clock_display.h"
#include "scheduler/engine/clock_tick.h"
#include "scheduler/engine/event_runner.h"
#include "scheduler/engine/event_time.h"
#include "scheduler/engine/macro_flags.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/engine/timed_pause.h"
#include "scheduler/engine/warning_windows.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarv::test {

namespace {

constexpr int kEvents = 1000;
constexpr int kMinutes = 24 * 60;
// The day checked, a Monday, and where the starts of the recurring events are drawn from.
constexpr int kYear = 1995, kMonth = 7, kDay = 10;

const std::optional<std::string_view> kFrequencies[] = {
    std::nullopt, "Hourly", "Daily", "Weekdays", "Weekends", "Weekly", "Bi-Weekly", "Monthly", "Yearly"};

struct Ran {
    std::uint64_t identity;
    std::int64_t minute;
};

std::int64_t minuteOf(std::time_t time) {
    return static_cast<std::int64_t>(time) / 60;
}

class Soak : public ::testing::Test {
  protected:
    class Runner final : public EventRunner {
      public:
        explicit Runner(Soak& soak) : m_soak(soak) {}
        void runEvent(CEvent& event) override { m_soak.ran(event); }
        Soak& m_soak;
    };

    class Warnings final : public WarningWindows {
      public:
        explicit Warnings(Soak& soak) : m_soak(soak) {}
        std::vector<std::string> openTitles() const override { return {}; }
        void tick(const std::string&) override {}
        void open(CEvent& event) override { m_soak.warn(event); }
        Soak& m_soak;
    };

    class Display final : public ClockDisplay {
      public:
        bool isMinimized() const override { return false; }
        void setClockText(ClockText, const std::string&) override {}
    };

    class Pause final : public TimedPauseReceiver {
      public:
        void timePauseDone() override {}
    };

    Soak() {
        setMacroPlaying(false);
        setMacroRecording(false);
    }
    ~Soak() override {
        setMacroPlaying(false);
        setMacroRecording(false);
    }

    void ran(CEvent& event) {
        m_runs.push_back({event.runIdentity(), minuteOf(m_loop.clock().now())});
        if (!event.m_bWarning && m_loop.clock().now() % 60 != 0)
            ++m_heldBackRuns;
        ASSERT_LT(m_runs.size(), m_runs.capacity()) << "room was made before the day began";
        // As the macro manager does when the recorder takes an event's macro: the playing flag
        // holds back the runs that follow until the library says the macro ended.
        if (event.m_strMacro.empty() || !coin(2))
            return;
        setMacroPlaying(true);
        m_loop.startTimer(between(500, 4000), TimerMode::SingleShot,
                          [this] { m_tick.handleMessage(WM_RECORDER_NOTIFY, 0, 0); });
    }

    enum class Answer { Run, Cancel, CountedDown };

    void warn(CEvent& event) {
        event.m_bWarningOpen = 1;
        ++m_warningsOpened[m_indexOf.at(event.runIdentity())];
        ++m_openWarnings;
        const auto answer = static_cast<Answer>(between(0, 2));
        const std::uint32_t after = answer == Answer::CountedDown ? 15000 : between(200, 20000);
        m_loop.startTimer(after, TimerMode::SingleShot, [this, &event, answer] {
            event.m_bWarningOpen = 0;
            --m_openWarnings;
            if (answer == Answer::Cancel)
                return;
            ++m_warnedRunsExpected[m_indexOf.at(event.runIdentity())];
            m_tick.RunEvent(event);
        });
    }

    std::uint32_t between(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(m_random);
    }
    bool coin(std::uint32_t oneIn) { return between(1, oneIn) == 1; }

    CEvent& addEvent(int index) {
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = "event " + std::to_string(index);
        event->m_strCommand = "true";
        const std::optional<std::string_view> frequency = kFrequencies[index % std::size(kFrequencies)];
        const int hour24 = static_cast<int>(between(0, 23));
        StartFields start{kYear,
                          frequency ? static_cast<int>(between(5, 6)) : kMonth,
                          frequency ? static_cast<int>(between(1, 30)) : kDay,
                          hour24 % 12 == 0 ? 12 : hour24 % 12,
                          static_cast<int>(between(0, 59)),
                          hour24 < 12 ? Meridiem::AM : Meridiem::PM};
        BuildPattern(event->m_time, start, frequency);
        if (coin(10))
            event->m_bWarning = 1;
        if (coin(8))
            event->m_strMacro = "macro";
        return m_data.addEvent(std::move(event));
    }

    std::mt19937 m_random{20261223};
    test::ScopedTimeZone m_zone{"UTC"};
    fake::VirtualEventLoop m_loop;
    CBaseData m_data;
    Runner m_runner{*this};
    Warnings m_warnings{*this};
    Display m_display;
    Pause m_pause;
    ClockTick m_tick{m_data, m_loop.clock(), m_loop, m_runner, m_warnings, m_display, m_pause};

    // Everything the test keeps is sized before the day begins, so that the bytes in use show
    // only what the scheduler keeps.
    std::vector<Ran> m_runs;
    std::map<std::uint64_t, std::size_t> m_indexOf;
    std::vector<int> m_warningsOpened;
    std::vector<int> m_warnedRunsExpected;
    int m_openWarnings = 0;
    int m_heldBackRuns = 0;
};

TEST_F(Soak, ADayOfEveryFrequencyRunsEachDueEventOnceInItsMinute) {
    for (int i = 0; i < kEvents; ++i)
        m_indexOf[addEvent(i).runIdentity()] = static_cast<std::size_t>(i);
    m_runs.reserve(100000);
    m_warningsOpened.assign(kEvents, 0);
    m_warnedRunsExpected.assign(kEvents, 0);
    // Each event's due minutes, as the recurrence rules say, taken just before the minute.
    std::vector<std::vector<std::int64_t>> dueMinutes(kEvents);
    for (auto& minutes : dueMinutes)
        minutes.reserve(kMinutes / 60 + 8);
    // Events turned off and on during the day; the rest keep their state.
    std::vector<CEvent*> toggled;
    for (auto& event : m_data.m_events) {
        if (coin(10))
            toggled.push_back(event.get());
    }

    const std::time_t dayStart = localMoment(kYear, kMonth, kDay, 0, 0, 0);
    m_loop.clock().setNow(dayStart - 60);
    m_tick.start();

    std::size_t heapAfterAnHour = 0;
    for (int minute = 0; minute < kMinutes; ++minute) {
        const std::time_t at = dayStart + minute * 60;
        m_loop.advance(50 * 1000);
        for (CEvent* event : toggled) {
            if (coin(200))
                event->m_bDisabled = event->m_bDisabled ? 0 : 1;
        }
        CEventTime now;
        now.SetFromTime(at);
        for (std::size_t i = 0; i < m_data.m_events.size(); ++i) {
            const CEvent& event = *m_data.m_events[i];
            if (IsDue(event, now, at) && !(event.m_bWarning && event.m_bWarningOpen))
                dueMinutes[i].push_back(minuteOf(at));
        }
        m_loop.advance(10 * 1000);
        if (minute == 60)
            heapAfterAnHour = mallinfo2().uordblks;
    }
    // The last minute's held-back runs and open warnings come to an end, before the next day's
    // first check.
    m_loop.advance(59 * 1000);
    // Nothing the scheduler keeps per run or per minute grows with the day: the allocator's bytes
    // in use are those of the first hour, give or take a few of its own blocks.
    const std::size_t heapAtTheEnd = mallinfo2().uordblks;
    EXPECT_LT(heapAtTheEnd, heapAfterAnHour + (64u << 10))
        << "bytes in use after an hour: " << heapAfterAnHour;
    EXPECT_EQ(m_openWarnings, 0);
    EXPECT_FALSE(IsMacroPlaying());

    std::vector<std::vector<std::int64_t>> runMinutes(kEvents);
    for (const Ran& run : m_runs)
        runMinutes[m_indexOf.at(run.identity)].push_back(run.minute);
    std::size_t dueRuns = 0;
    for (std::size_t i = 0; i < m_data.m_events.size(); ++i) {
        const CEvent& event = *m_data.m_events[i];
        SCOPED_TRACE(event.m_strTitle);
        if (event.m_bWarning) {
            // A due warned event opens its window once; it runs when answered Run or counted down.
            EXPECT_EQ(m_warningsOpened[i], static_cast<int>(dueMinutes[i].size()));
            EXPECT_EQ(runMinutes[i].size(), static_cast<std::size_t>(m_warnedRunsExpected[i]));
            continue;
        }
        EXPECT_EQ(runMinutes[i], dueMinutes[i]) << "each due run once, in its minute, and no other";
        dueRuns += dueMinutes[i].size();
    }
    EXPECT_GT(dueRuns, std::size_t{1000}) << "the day had work to do";
    EXPECT_GT(m_heldBackRuns, 0) << "playing macros held runs back";
}

} // namespace

} // namespace tarv::test
