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
    std::time_t now() const override { return static_cast<std::time_t>(m_wallMs / 1000); }
    std::uint32_t tickCount() const override { return m_tick; }

    void setNow(std::time_t time) { m_wallMs = static_cast<std::int64_t>(time) * 1000; }
    void setTickCount(std::uint32_t tick) { m_tick = tick; }
    void advance(std::uint32_t ms) {
        m_wallMs += ms;
        m_tick += ms;
    }

  private:
    std::int64_t m_wallMs = 0;
    std::uint32_t m_tick = 0;
};

class VirtualEventLoop final : public EventLoop {
  public:
    TimerId startTimer(std::uint32_t intervalMs, TimerMode mode, std::function<void()> callback) override;
    void stopTimer(TimerId id) override;
    WatchId watchReadable(int fd, std::function<void()> onReadable) override;
    void unwatch(WatchId id) override;
    void post(std::function<void()> work) override;

    // Runs posted work (and work it posts) until none is left.
    void pump();
    // Moves time forward, firing every timer that falls due on the way, in order.
    void advance(std::uint32_t ms);
    // Calls the watch callbacks of fd as if it had become readable.
    void signalReadable(int fd);

    VirtualClock& clock() { return m_clock; }
    std::size_t pendingPosts() const { return m_posted.size(); }
    std::size_t activeTimers() const { return m_timers.size(); }

  private:
    struct Timer {
        std::uint64_t due;
        std::uint32_t interval;
        TimerMode mode;
        std::function<void()> callback;
    };
    struct Watch {
        int fd;
        std::function<void()> callback;
    };

    VirtualClock m_clock;
    std::uint64_t m_elapsed = 0;
    std::map<TimerId, Timer> m_timers;
    std::map<WatchId, Watch> m_watches;
    std::deque<std::function<void()>> m_posted;
    std::uint32_t m_nextId = 1;
};

} // namespace tarv::fake
