/*
 * Checks the event loops: the virtual one, whose time moves only when a test advances it, and the
 * poll loop, which runs on the real clock. The virtual tests can therefore demand exact order and
 * exact times. The real-time tests check only order, that nothing fires early, and that work is
 * not left waiting. Callbacks write into local logs or counters, which the test compares once the
 * loop has been turned.
 */
#include "platform/core/fake/virtual_time.h"
#include "platform/core/poll_event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarv::test {

namespace {

TEST(VirtualEventLoop, TimersFireInDueOrderWithTheClockAtTheirTime) {
    fake::VirtualEventLoop loop;
    loop.clock().setNow(1000);
    loop.clock().setTickCount(0xFFFFFF00u);
    std::string log;
    std::uint32_t tickAtRepeat = 0;
    loop.startTimer(250, TimerMode::Repeating, [&] {
        log += "r";
        tickAtRepeat = loop.clock().tickCount();
    });
    loop.startTimer(600, TimerMode::SingleShot, [&] { log += "s"; });
    loop.post([&] { log += "p"; });

    // The posted work runs first, then the timers by due time: r at 250 and 500, s at 600, r at
    // 750 and 1000, which gives "prrsrr".
    loop.advance(1000);
    EXPECT_EQ(log, "prrsrr");
    // The count starts 256 below the 32-bit limit, so 1000 ms later it stands at 744. The last
    // repeat is due exactly then and sees the same value.
    EXPECT_EQ(tickAtRepeat, static_cast<std::uint32_t>(0xFFFFFF00u + 1000u)) << "ticks wrap";
    EXPECT_EQ(loop.clock().tickCount(), static_cast<std::uint32_t>(0xFFFFFF00u + 1000u));
    EXPECT_EQ(loop.clock().now(), 1001);
}

TEST(VirtualEventLoop, StoppedTimersAndWatches) {
    fake::VirtualEventLoop loop;
    int fired = 0;
    auto id = loop.startTimer(10, TimerMode::Repeating, [&] { ++fired; });
    // 35 ms hold three full periods of 10 ms, at 10, 20 and 30. The stop comes before the next one
    // at 40.
    loop.advance(35);
    loop.stopTimer(id);
    loop.advance(100);
    EXPECT_EQ(fired, 3);

    int readable = 0;
    // The descriptors are plain numbers here and nothing is opened. Only the first signal counts:
    // 6 is not watched, and the second signal for 5 comes after the unwatch.
    auto watch = loop.watchReadable(5, [&] { ++readable; });
    loop.signalReadable(5);
    loop.signalReadable(6);
    loop.unwatch(watch);
    loop.signalReadable(5);
    EXPECT_EQ(readable, 1);
}

TEST(VirtualEventLoop, TimerStartedFromACallbackCountsFromThen) {
    fake::VirtualEventLoop loop;
    std::uint32_t firedAt = 0;
    loop.startTimer(100, TimerMode::SingleShot, [&] {
        loop.startTimer(50, TimerMode::SingleShot, [&] { firedAt = loop.clock().tickCount(); });
    });
    // One large step must still stop the clock at each timer. The outer one fires at 100 and the
    // inner one 50 later, at 150; a clock that jumped straight to 500 would give a later time.
    loop.advance(500);
    EXPECT_EQ(firedAt, 150u);
}

TEST(VirtualEventLoop, TimersAtAMomentFireToTheNanosecond) {
    using namespace std::chrono;
    fake::VirtualEventLoop loop;
    loop.clock().setTickCount(5000);
    const nanoseconds start = loop.clock().monotonicTime();
    std::vector<std::pair<char, nanoseconds>> fired;
    auto note = [&](char name) {
        // The name is captured by value because the parameter is gone when note returns; the list
        // and the loop outlive the timers' use of them.
        return [&, name] { fired.emplace_back(name, loop.clock().monotonicTime()); };
    };
    loop.startTimerAt(start + microseconds(2500), note('b'));
    loop.startTimerAt(start + nanoseconds(1), note('a'));
    EventLoop::TimerId stopped = loop.startTimerAt(start + microseconds(1000), note('x'));
    loop.stopTimer(stopped);
    loop.startTimerAt(start - seconds(1), note('p'));

    // A step of zero is enough to fire 'p', whose moment has passed. It is logged at the current
    // time, not at the time it was due.
    loop.advance(nanoseconds(0));
    // Stops one nanosecond before 'b'. The tick count shows whole milliseconds only, so 5000 plus
    // 2.499999 ms reads 5002, and just 'p' and 'a' have fired.
    loop.advance(microseconds(2500) - nanoseconds(1));
    EXPECT_EQ(loop.clock().tickCount(), 5002u);
    EXPECT_EQ(fired.size(), 2u) << "not a nanosecond early";
    loop.advance(nanoseconds(1));
    const std::vector<std::pair<char, nanoseconds>> expected = {
        {'p', start}, {'a', start + nanoseconds(1)}, {'b', start + microseconds(2500)}};
    EXPECT_EQ(fired, expected) << "a moment already past fires at once; a stopped one never";
    EXPECT_EQ(loop.activeTimers(), 0u);
}

// Real time: each fires at or after its moment, in the order of the moments.
TEST(PollEventLoop, TimersAtAMomentNeverFireEarly) {
    using namespace std::chrono;
    PollEventLoop loop;
    SystemClock clock;
    const nanoseconds start = clock.monotonicTime();
    std::vector<std::pair<char, bool>> fired;
    auto at = [&](char name, nanoseconds due) {
        // Stores whether the clock had reached the due time when the callback ran, so a timer that
        // fires early shows up as false.
        return loop.startTimerAt(due,
                                 [&, name, due] { fired.emplace_back(name, clock.monotonicTime() >= due); });
    };
    at('c', start + microseconds(3200));
    at('a', start + microseconds(700));
    at('b', start + microseconds(1900));
    loop.stopTimer(at('x', start + microseconds(1000)));
    // The limit turns a lost timer into a failed comparison instead of an endless loop.
    auto deadline = steady_clock::now() + seconds(10);
    while (fired.size() < 3 && steady_clock::now() < deadline)
        loop.processEvents(100);
    const std::vector<std::pair<char, bool>> expected = {{'a', true}, {'b', true}, {'c', true}};
    EXPECT_EQ(fired, expected);
}

TEST(PollEventLoop, RunsPostedWorkTimersAndWatches) {
    PollEventLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string log;
    loop.watchReadable(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) == 1)
            log += c;
    });
    loop.post([&] { log += "p"; });
    loop.startTimer(5, TimerMode::SingleShot, [&] {
        log += "t";
        [[maybe_unused]] auto n = write(fds[1], "w", 1);
    });
    loop.startTimer(30, TimerMode::SingleShot, [&] { loop.quit(); });
    // Posted work comes first, then the 5 ms timer, whose write makes the pipe readable and so
    // triggers the watch: "ptw". The 30 ms timer ends the run.
    loop.run();
    EXPECT_EQ(log, "ptw");
    close(fds[0]);
    close(fds[1]);
}

// Work posted from inside the loop (posted work, a timer, a watch) runs in the same turn; it
// must not wait for the turn's time-out, which here would fail the check after ten seconds.
TEST(PollEventLoop, WorkPostedFromTheLoopsOwnCallbacksRunsInTheSameTurn) {
    enum class From { PostedWork, Timer, Watch };
    for (From from : {From::PostedWork, From::Timer, From::Watch}) {
        PollEventLoop loop;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        bool ran = false;
        auto postIt = [&] { loop.post([&] { ran = true; }); };
        if (from == From::PostedWork)
            loop.post(postIt);
        if (from == From::Timer)
            loop.startTimer(1, TimerMode::SingleShot, postIt);
        PollEventLoop::WatchId watch = 0;
        if (from == From::Watch) {
            watch = loop.watchReadable(fds[0], [&] {
                char c;
                [[maybe_unused]] auto n = read(fds[0], &c, 1);
                postIt();
            });
            [[maybe_unused]] auto n = write(fds[1], "w", 1);
        }
        // A single call with a long time-out: the first callback and the work it posts both have
        // to run inside it. For the watch, the byte is already in the pipe, so the descriptor is
        // readable at once.
        loop.processEvents(10000);
        EXPECT_TRUE(ran) << "posted from case " << static_cast<int>(from);
        if (watch)
            loop.unwatch(watch);
        close(fds[0]);
        close(fds[1]);
    }
}

} // namespace

} // namespace tarv::test
