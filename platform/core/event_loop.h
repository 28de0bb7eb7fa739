// The event loop port: timers, file-descriptor watches and posted work.
#pragma once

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
    virtual void stopTimer(TimerId id) = 0;
    // Calls onReadable whenever fd has data to read, until unwatched.
    virtual WatchId watchReadable(int fd, std::function<void()> onReadable) = 0;
    virtual void unwatch(WatchId id) = 0;
    // Runs work later on the loop's thread, in the order posted.
    virtual void post(std::function<void()> work) = 0;
};

} // namespace tarv
