#include "scheduler/engine/catch_up.h"

#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_actions.h"
#include "scheduler/engine/next_run.h"
#include "scheduler/history/history_store.h"

#include <algorithm>

namespace tarv {

bool cameDueBetween(const CEvent& event, std::time_t lastSeen, std::time_t now) {
    // The checks a scheduler running all along would have made: one for each minute, a minute
    // that summer time skips checked once the clock has jumped.
    const std::optional<std::time_t> next = nextDueMinute(event, lastSeen - lastSeen % 60);
    return next && *next <= now - now % 60;
}

std::vector<CEvent*> eventsToCatchUp(CBaseData& data, const std::vector<std::string>& titles,
                                     std::optional<std::time_t> lastSeen, std::time_t now) {
    std::vector<CEvent*> due;
    if (!lastSeen || titles.empty())
        return due;
    for (std::size_t i = 0; i < data.m_events.size(); ++i) {
        CEvent& event = *data.m_events[i];
        if (event.m_strCommand.empty() ||
            std::find(titles.begin(), titles.end(), event.m_strTitle) == titles.end())
            continue;
        if (cameDueBetween(event, *lastSeen, now))
            due.push_back(&event);
    }
    return due;
}

std::size_t catchUpAtStart(CBaseData& data, HistoryStore& store, EventActions& actions,
                           const std::function<void(CEvent&)>& run, std::time_t now) {
    Result<std::optional<std::time_t>> lastSeen = store.lastSeenMinute();
    Result<std::vector<std::string>> titles = store.catchUpTitles();
    if (!lastSeen || !titles)
        return 0;
    // Titles, not pointers, between the runs: a run may change the list.
    std::vector<std::string> due;
    for (CEvent* event : eventsToCatchUp(data, *titles, *lastSeen, now))
        due.push_back(event->m_strTitle);
    std::size_t ran = 0;
    for (const std::string& title : due) {
        for (std::size_t i = 0; i < data.m_events.size(); ++i) {
            CEvent& event = *data.m_events[i];
            if (event.m_strTitle != title)
                continue;
            actions.markCatchUp(title);
            run(event);
            ++ran;
            break;
        }
    }
    (void)store.setLastSeenMinute(now - now % 60);
    return ran;
}

} // namespace tarv
