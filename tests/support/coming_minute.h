// The minute an event written before tarvex starts is due at. tarvex never checks the minute it
// starts in, so a start that runs into the next minute (a loaded machine takes seconds) would
// lose an event due then: the minute chosen begins at least a start's time away.
#pragma once

#include <ctime>

namespace tarv::test {

inline constexpr std::time_t kStartAllowance = 15;

// A time within the first minute that begins kStartAllowance seconds or more after now.
inline std::time_t comingMinuteAfterStart(std::time_t now = std::time(nullptr)) {
    const std::time_t next = now - now % 60 + 60;
    return next - now < kStartAllowance ? next + 60 : next;
}

} // namespace tarv::test
