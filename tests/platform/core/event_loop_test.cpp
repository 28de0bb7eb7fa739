#include "platform/core/fake/virtual_time.h"
#include "platform/core/poll_event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace tarv;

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

    loop.advance(1000);
    EXPECT_EQ(log, "prrsrr");
    EXPECT_EQ(tickAtRepeat, static_cast<std::uint32_t>(0xFFFFFF00u + 1000u)) << "ticks wrap";
    EXPECT_EQ(loop.clock().tickCount(), static_cast<std::uint32_t>(0xFFFFFF00u + 1000u));
    EXPECT_EQ(loop.clock().now(), 1001);
}

TEST(VirtualEventLoop, StoppedTimersAndWatches) {
    fake::VirtualEventLoop loop;
    int fired = 0;
    auto id = loop.startTimer(10, TimerMode::Repeating, [&] { ++fired; });
    loop.advance(35);
    loop.stopTimer(id);
    loop.advance(100);
    EXPECT_EQ(fired, 3);

    int readable = 0;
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
    loop.advance(500);
    EXPECT_EQ(firedAt, 150u);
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
    loop.run();
    EXPECT_EQ(log, "ptw");
    close(fds[0]);
    close(fds[1]);
}

} // namespace
