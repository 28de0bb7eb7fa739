// Which events the event review lists for a period, in which order, and the texts of a row.
#pragma once

#include "scheduler/engine/event.h"

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace tarv {

enum class ReviewPeriod { ThisHour, Today, ThisWeek, ThisMonth, All };

// True when the event comes due at least once in the period around now (the whole hour, day,
// Sunday-to-Saturday week or month), as if it were enabled: disabled events are listed too.
bool isListedForPeriod(const CEvent& event, ReviewPeriod period, std::time_t now);

// -1 when a starts later than b (a goes first), 1 when b does, 0 when they start in the same
// minute; seconds do not count.
int compareReviewItems(const CEvent& a, const CEvent& b);

// The events listed for the period, latest start first; events of the same minute keep
// their list order.
std::vector<const CEvent*> reviewList(const std::vector<std::unique_ptr<CEvent>>& events, ReviewPeriod period,
                                      std::time_t now);

struct ReviewCell {
    int offset; // pixels from the item's left edge
    std::string text;
};

// The five texts of the event's row: title, date, time, frequency name and the d/w flags.
std::array<ReviewCell, 5> reviewRow(const CEvent& event);

} // namespace tarv
