#include "platform/core/clock.h"

#include <chrono>

namespace tarv {

namespace {
SystemClock g_systemClock;
Clock* g_clock = nullptr;
} // namespace

Clock::~Clock() {
    if (g_clock == this)
        g_clock = nullptr;
}

std::time_t SystemClock::now() const { return std::time(nullptr); }

std::uint32_t SystemClock::tickCount() const {
    auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

Clock& currentClock() { return g_clock ? *g_clock : g_systemClock; }
void setCurrentClock(Clock* clock) { g_clock = clock; }

std::tm localTime(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

} // namespace tarv
