// Full-speed playback paced below what a compositor hands on to its clients.
#include "platform/core/fake/virtual_time.h"
#include "platform/input/injecting_input_port.h"
#include "platform/input/wayland/write_pacer.h"

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

using namespace std::chrono;

// Checks that writes go out as a burst and then at a steady rate, first on a WritePacer alone and
// then through a whole playback on a virtual clock. room() tells how many events may go now and,
// when none may, sets the time to ask again. spent() takes off what was sent, so the budget is
// right only if the sender reports its writes.
TEST(WritePacer, ABurstGoesAtOnceThenTheRateHoldsAndIdleTimeRefillsOnlyTheBurst) {
    wl::WritePacer pacer(1000, 10); // one event a millisecond
    nanoseconds resume{};
    struct Step {
        nanoseconds at;
        std::size_t spend;
        std::size_t room;        // before spending
        nanoseconds resumeAfter; // when room is 0: how long after at
    };
    // The steps share one pacer and build on each other. At 3500us, 2.5 events have accrued since
    // the one spent at 1ms: room is 2, and the half kept grows to a whole one by 4ms.
    const Step steps[] = {
        {0ms, 10, 10, 0ns}, {0ms, 0, 0, 1ms},    {999us, 0, 0, 1us},
        {1ms, 1, 1, 0ns},   {3500us, 2, 2, 0ns}, // the half event left over stays
        {4ms, 0, 1, 0ns},   {1h, 0, 10, 0ns},    // idle for long: never more than the burst
    };
    for (const Step& step : steps) {
        // Cleared so that a time left by an earlier step can't pass for this one's answer.
        resume = {};
        EXPECT_EQ(pacer.room(step.at, resume), step.room) << step.at.count();
        if (step.room == 0) {
            EXPECT_EQ(resume - step.at, step.resumeAfter) << step.at.count();
        }
        pacer.spent(step.spend);
    }
}

// Notes the virtual time of an event and charges it to the pacer. inject() doesn't ask for room
// itself, so the pacing rests on the port asking room() first.
class PacedInjector final : public InputInjector {
  public:
    explicit PacedInjector(fake::VirtualClock& clock) : m_clock(clock) {}
    void inject(const EventMsg&) override {
        m_at.push_back(m_clock.monotonicTime());
        m_pacer.spent(1);
    }
    std::size_t room(nanoseconds now, nanoseconds& resumeAt) override { return m_pacer.room(now, resumeAt); }

    std::vector<nanoseconds> m_at;

  private:
    fake::VirtualClock& m_clock;
    wl::WritePacer m_pacer;
};

TEST(WritePacer, AFullSpeedPlaybackWaitsOnTheLoopAndLosesNothing) {
    fake::VirtualEventLoop loop;
    auto owned = std::make_unique<PacedInjector>(loop.clock());
    // Taken before the move gives the injector to the port; it stays valid while the port owns the
    // injector.
    PacedInjector& injector = *owned;
    InjectingInputPort port(loop, loop.clock(), std::move(owned));
    constexpr std::size_t kEvents = 5000;
    std::size_t played = 0;
    // Declared before the call because the callback captures it by reference and removes the hook
    // through it later.
    HookHandle hook = 0;
    hook = port.installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
        // HC_GETNEXT may ask for the same event more than once, so events are counted at HC_SKIP,
        // which moves on to the next.
        if (code == HC_GETNEXT)
            *event = EventMsg{WM_KEYDOWN, 'A', 1, 0};
        else if (code == HC_SKIP && ++played == kEvents)
            port.removeHook(hook);
        return 0; // every event due at once
    });
    // At most 1000 steps of 500us, half a second of virtual time, so a playback that stalls ends
    // the loop instead of hanging the test.
    for (int i = 0; i < 1000 && port.playbackHookInstalled(); ++i) {
        loop.pump();
        loop.advance(microseconds(500));
    }
    ASSERT_EQ(injector.m_at.size(), kEvents);
    // No stretch of time carries more than the burst and the rate allow.
    const double perNanosecond = static_cast<double>(wl::WritePacer::kEventsPerSecond) / 1e9;
    // The strides sample the pairs, since 5000 events make about 12.5 million of them.
    for (std::size_t first = 0; first < kEvents; first += 97) {
        for (std::size_t last = first; last < kEvents; last += 389) {
            const double span = static_cast<double>((injector.m_at[last] - injector.m_at[first]).count());
            EXPECT_LE(static_cast<double>(last - first + 1),
                      wl::WritePacer::kBurst + span * perNanosecond + 1)
                << first << ".." << last;
        }
    }
    // The other side of the limit: events beyond the burst must wait for the rate, less 1ms of
    // tolerance.
    const nanoseconds took = injector.m_at.back() - injector.m_at.front();
    EXPECT_GE(took.count(),
              static_cast<long long>((kEvents - wl::WritePacer::kBurst) / perNanosecond) - 1000000);
}

} // namespace
} // namespace tarv::test
