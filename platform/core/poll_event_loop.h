// A real event loop on poll(2) for programs and tests that run without Qt.
#pragma once

#include "platform/core/event_loop.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <map>

namespace tarv {

class PollEventLoop final : public EventLoop {
  public:
    PollEventLoop();
    ~PollEventLoop() override;

    TimerId startTimer(std::uint32_t intervalMs, TimerMode mode, std::function<void()> callback) override;
    TimerId startTimerAt(std::chrono::nanoseconds monotonicDue, std::function<void()> callback) override;
    void stopTimer(TimerId id) override;
    WatchId watchReadable(int fd, std::function<void()> onReadable) override;
    void unwatch(WatchId id) override;
    void post(std::function<void()> work) override;

    // Waits at most timeoutMs (-1: until something happens) and runs what is due.
    void processEvents(int timeoutMs);
    // Runs until quit() is called.
    void run();
    void quit() { m_quit = true; }
    // Runs for the given time, then returns.
    void runFor(std::chrono::milliseconds duration);

  private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Timer {
        TimePoint due;
        std::chrono::milliseconds interval;
        TimerMode mode;
        std::function<void()> callback;
    };
    struct Watch {
        int fd;
        std::function<void()> callback;
    };

    void runPosted();
    void runDueTimers();
    std::chrono::nanoseconds timeToNextTimer(int capMs) const;

    std::map<TimerId, Timer> m_timers;
    std::map<WatchId, Watch> m_watches;
    std::deque<std::function<void()>> m_posted;
    std::uint32_t m_nextId = 1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    volatile std::sig_atomic_t m_waiting = false; // from the check for posted work to the end of ppoll
    bool m_quit = false;
};

} // namespace tarv
