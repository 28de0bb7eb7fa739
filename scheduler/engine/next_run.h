// When an event comes due next: the first minute after a moment that the due check accepts.
#pragma once

#include "scheduler/engine/event.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <vector>

namespace tarv {

// The first due check later than after (a whole minute, as an absolute time) at which the
// pattern matches and the start has been reached, whether or not the event is disabled; nothing
// when none comes. The checks are those of a scheduler that keeps running (CheckedMinutes): a
// minute that a change to summer time jumps over is tested at the first check after the jump,
// and the hour that the change back repeats is tested once.
std::optional<std::time_t> nextPatternMinute(const CEventTime& time, std::time_t after);

// The same for the due check itself: nothing for a disabled event.
std::optional<std::time_t> nextDueMinute(const CEvent& event, std::time_t after);

// Up to count due minutes after after, earliest first.
std::vector<std::time_t> nextDueMinutes(const CEvent& event, std::time_t after, std::size_t count);

// True when the pattern comes due at least once in [from, to), disabled or not.
bool comesDueWithin(const CEventTime& time, std::time_t from, std::time_t to);

} // namespace tarv
