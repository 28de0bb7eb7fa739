// One minute's due check over a large event list of mixed frequencies.
#include "platform/core/fake/virtual_time.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/clock_display.h"
#include "scheduler/engine/clock_tick.h"
#include "scheduler/engine/event_runner.h"
#include "scheduler/engine/frequency.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/engine/timed_pause.h"
#include "scheduler/engine/warning_windows.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <random>

using namespace tarv;

namespace {

constexpr int kEventCount = 100000;

// Counts the runs instead of starting commands, so no process launch enters the measured time.
class CountingRunner final : public EventRunner {
  public:
    void runEvent(CEvent&) override { ++m_runs; }
    long m_runs = 0;
};

class NoWarnings final : public WarningWindows {
  public:
    std::vector<std::string> openTitles() const override { return {}; }
    void tick(const std::string&) override {}
    void open(CEvent&) override { ++m_opened; }
    long m_opened = 0;
};

// Claims to be minimized and drops the clock text, so no drawing enters the measured time.
class NoDisplay final : public ClockDisplay {
  public:
    bool isMinimized() const override { return true; }
    void setClockText(ClockText, const std::string&) override {}
};

class NoPause final : public TimedPauseReceiver {
  public:
    void timePauseDone() override {}
};

// The fixed seed makes runs of the same build work on the same list. Day and month are drawn
// independently, so a date such as 31 February can reach BuildPattern.
void fillEvents(CBaseData& data) {
    std::mt19937 random(1995);
    std::uniform_int_distribution<int> frequency(0, static_cast<int>(kFrequencyTable.size()) - 1);
    std::uniform_int_distribution<int> month(1, 12), day(1, 31), hour(1, 12), minute(0, 59), half(0, 1);
    std::uniform_int_distribution<int> year(1994, 1996), percent(0, 99);
    for (int i = 0; i < kEventCount; ++i) {
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = "event " + std::to_string(i);
        event->m_strCommand = "/usr/bin/true";
        // Braces evaluate their items from left to right, which fixes the order of the random
        // draws; function arguments would not promise that.
        const StartFields start{year(random), month(random),  day(random),
                                hour(random), minute(random), half(random) ? Meridiem::PM : Meridiem::AM};
        BuildPattern(event->m_time, start, kFrequencyTable[static_cast<std::size_t>(frequency(random))].name);
        // percent gives 0 to 99, so values 0 to 4 disable about 5 in 100 events.
        event->m_bDisabled = percent(random) < 5;
        event->m_bWarning = percent(random) < 10;
        data.addEvent(std::move(event));
    }
}

// The whole tick that makes the check: arming at second 45, then the tick at second 0.
void BM_DueCheckTick(benchmark::State& state) {
    // Fixes the zone before any local time is worked out, so the machine's own setting has no
    // effect. The July start lies in summer time, where 09:00 is 07:00 UTC.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    fake::VirtualEventLoop loop;
    CBaseData data;
    fillEvents(data);
    CountingRunner runner;
    NoWarnings warnings;
    NoDisplay display;
    NoPause pause;
    ClockTick clockTick(data, loop.clock(), loop, runner, warnings, display, pause);
    std::time_t minute = test::localMoment(1995, 7, 10, 9, 0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        // For 09:00:00 this sets 08:59:45. The arming tick stays outside the measured time; only
        // the tick on the full minute counts. setNow moves wall time alone, and timers of the
        // virtual loop wait for advance(), which is not called here.
        loop.clock().setNow(minute - 15);
        clockTick.tick();
        loop.clock().setNow(minute);
        state.ResumeTiming();
        clockTick.tick();
        // The next iteration checks a new minute, 09:01 after 09:00, so it is not the same check
        // repeated.
        minute += 60;
    }
    // kAvgIterations divides the total by the iterations, which gives the events run per measured
    // minute.
    state.counters["runs"] =
        benchmark::Counter(static_cast<double>(runner.m_runs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DueCheckTick)->Unit(benchmark::kMillisecond);

// The bare pass of IsDue over the list.
void BM_IsDuePass(benchmark::State& state) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    CBaseData data;
    fillEvents(data);
    std::time_t minute = test::localMoment(1995, 7, 10, 9, 0, 0);
    long due = 0;
    for (auto _ : state) {
        // Built once per pass and shared by all events, so its cost is spread over the whole list.
        CEventTime now;
        now.SetFromTime(minute);
        for (const auto& event : data.m_events)
            due += IsDue(*event, now, minute);
        minute += 60;
    }
    // Uses the sum, so the compiler cannot drop the IsDue calls as having no effect.
    benchmark::DoNotOptimize(due);
}
BENCHMARK(BM_IsDuePass)->Unit(benchmark::kMillisecond);

} // namespace
