// The event loop port: timers, file-descriptor watches and posted work.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tarv {

enum class TimerMode { SingleShot, Repeating };

class EventLoop {
  public:
    using TimerId = std::uint32_t; // 0 is never a valid id
    using WatchId = std::uint32_t; // 0 is never a valid id

    virtual ~EventLoop();

    virtual TimerId startTimer(std::uint32_t intervalMs, TimerMode mode, std::function<void()> callback) = 0;
    // A single-shot timer for a moment of the monotonic clock that goes with the loop
    // (CLOCK_MONOTONIC, as SystemClock::monotonicTime(); virtual time's own clock), kept
    // to the nanosecond rather than rounded to the millisecond; a moment already past fires at
    // the next turn of the loop. stopTimer() stops it as any other.
    virtual TimerId startTimerAt(std::chrono::nanoseconds monotonicDue, std::function<void()> callback) = 0;
    virtual void stopTimer(TimerId id) = 0;
    // Calls onReadable whenever fd has data to read, until unwatched.
    virtual WatchId watchReadable(int fd, std::function<void()> onReadable) = 0;
    virtual void unwatch(WatchId id) = 0;
    // Runs work later on the loop's thread, in the order posted.
    virtual void post(std::function<void()> work) = 0;
};

} // namespace tarv
