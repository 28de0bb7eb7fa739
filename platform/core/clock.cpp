#include "platform/core/clock.h"

#include <chrono>

namespace tarv {

Clock::~Clock() = default;

std::time_t SystemClock::now() const {
    return std::time(nullptr);
}

std::uint32_t SystemClock::tickCount() const {
    auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

std::tm localTime(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

} // namespace tarv
