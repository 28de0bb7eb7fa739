#include "scheduler/engine/checked_minutes.h"

#include "platform/core/clock.h"

namespace tarv {

std::int64_t CheckedMinutes::wallClockMinute(std::time_t now) {
    m_fields = localTime(now);
    std::tm fields = m_fields;
    return static_cast<std::int64_t>(timegm(&fields)) / 60;
}

std::tm CheckedMinutes::wallClockFields(std::int64_t wallMinute) {
    const auto seconds = static_cast<std::time_t>(wallMinute * 60);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    return fields;
}

} // namespace tarv
