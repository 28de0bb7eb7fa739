// The clock port: local wall time to the second and a wrapping millisecond tick.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace tarv {

class Clock {
  public:
    virtual ~Clock();
    // Seconds since the epoch; local calendar fields come from localTime().
    virtual std::time_t now() const = 0;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
    virtual std::uint32_t tickCount() const = 0;
    // The same two clocks to the nanosecond: now() is the whole seconds of wallTime(), and
    // tickCount() the whole milliseconds of monotonicTime(), cut to 32 bits. Timers that must
    // meet a wall-clock second, or the exact millisecond a tick begins, start from these.
    virtual std::chrono::nanoseconds wallTime() const = 0;
    virtual std::chrono::nanoseconds monotonicTime() const = 0;
};

// The system clock and the monotonic clock (CLOCK_REALTIME and CLOCK_MONOTONIC).
class SystemClock final : public Clock {
  public:
    std::time_t now() const override;
    std::uint32_t tickCount() const override;
    std::chrono::nanoseconds wallTime() const override;
    std::chrono::nanoseconds monotonicTime() const override;
};

// Local calendar fields of a time (localtime_r).
std::tm localTime(std::time_t time);

} // namespace tarv
