// Test backend for the event loop and clock ports: virtual time that moves only when the
// test says so. advance() fires timers in due order, each with the clock set to its due time.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/event_loop.h"

#include <cstdint>
#include <deque>
#include <map>

namespace tarv::fake {

class VirtualClock final : public Clock {
  public:
    std::time_t now() const override {
        return static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(m_wall).count());
    }
    std::uint32_t tickCount() const override {
        return static_cast<std::uint32_t>(std::chrono::floor<std::chrono::milliseconds>(m_monotonic).count());
    }
    std::chrono::nanoseconds wallTime() const override { return m_wall; }
    std::chrono::nanoseconds monotonicTime() const override { return m_monotonic; }

    void setNow(std::time_t time) { m_wall = std::chrono::seconds(time); }
    // Wall time to the nanosecond, as a machine whose clock was stepped sees it.
    void setWallTime(std::chrono::nanoseconds time) { m_wall = time; }
    void setTickCount(std::uint32_t tick) { m_monotonic = std::chrono::milliseconds(tick); }
    void advance(std::uint32_t ms) { advance(std::chrono::milliseconds(ms)); }
    void advance(std::chrono::nanoseconds elapsed) {
        m_wall += elapsed;
        m_monotonic += elapsed;
    }

  private:
    std::chrono::nanoseconds m_wall{0};
    std::chrono::nanoseconds m_monotonic{0};
};

class VirtualEventLoop final : public EventLoop {
  public:
    TimerId startTimer(std::uint32_t intervalMs, TimerMode mode, std::function<void()> callback) override;
    TimerId startTimerAt(std::chrono::nanoseconds monotonicDue, std::function<void()> callback) override;
    void stopTimer(TimerId id) override;
    WatchId watchReadable(int fd, std::function<void()> onReadable) override;
    void unwatch(WatchId id) override;
    void post(std::function<void()> work) override;

    // Runs posted work (and work it posts) until none is left.
    void pump();
    // Moves time forward, firing every timer that falls due on the way, in order.
    void advance(std::uint32_t ms) { advance(std::chrono::milliseconds(ms)); }
    void advance(std::chrono::nanoseconds elapsed);
    // The loop's thread is busy that long: the clocks go on and nothing fires meanwhile; timers
    // that fell due fire late, at the next advance().
    void stall(std::chrono::nanoseconds busy);
    // Calls the watch callbacks of fd as if it had become readable.
    void signalReadable(int fd);

    VirtualClock& clock() { return m_clock; }
    std::size_t pendingPosts() const { return m_posted.size(); }
    std::size_t activeTimers() const { return m_timers.size(); }

  private:
    // Due moments count nanoseconds of the loop's own time, which only advance() moves.
    struct Timer {
        std::int64_t due;
        std::int64_t interval;
        TimerMode mode;
        std::function<void()> callback;
    };
    struct Watch {
        int fd;
        std::function<void()> callback;
    };

    VirtualClock m_clock;
    std::int64_t m_elapsed = 0;
    std::map<TimerId, Timer> m_timers;
    std::map<WatchId, Watch> m_watches;
    std::deque<std::function<void()>> m_posted;
    std::uint32_t m_nextId = 1;
};

} // namespace tarv::fake
