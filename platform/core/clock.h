// The clock port: local wall time to the second and a wrapping millisecond tick.
#pragma once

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
};

// The system clock and the monotonic clock.
class SystemClock final : public Clock {
  public:
    std::time_t now() const override;
    std::uint32_t tickCount() const override;
};

// Local calendar fields of a time (localtime_r).
std::tm localTime(std::time_t time);

} // namespace tarv
