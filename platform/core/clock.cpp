#include "platform/core/clock.h"

#include <chrono>

namespace tarv {

Clock::~Clock() = default;

// Not time(): it reads a coarse copy of the clock that lags a new second by up to a scheduler
// tick, and a timer that fires just past the second must already see it.
std::time_t SystemClock::now() const {
    return static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(wallTime()).count());
}

std::uint32_t SystemClock::tickCount() const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(monotonicTime()).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

std::chrono::nanoseconds SystemClock::wallTime() const {
    return std::chrono::system_clock::now().time_since_epoch();
}

std::chrono::nanoseconds SystemClock::monotonicTime() const {
    return std::chrono::steady_clock::now().time_since_epoch();
}

std::tm localTime(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

} // namespace tarv
