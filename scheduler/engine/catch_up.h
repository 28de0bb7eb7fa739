// Catch-up: an event marked for it that came due while no scheduler ran (the machine was off,
// the user logged out) runs once when tarvex starts, however many of its minutes were missed.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarv {

class CBaseData;
class CEvent;
class EventActions;
class HistoryStore;

// Whether the event came due in a minute after the minute of lastSeen, up to and including the
// minute of now.
bool cameDueBetween(const CEvent& event, std::time_t lastSeen, std::time_t now);

// The events to run once at start, in list order: marked for catch-up by title, with a command,
// and due in a minute no scheduler checked. Nothing without a last seen minute: before the first
// check there is nothing known to have been missed.
std::vector<CEvent*> eventsToCatchUp(CBaseData& data, const std::vector<std::string>& titles,
                                     std::optional<std::time_t> lastSeen, std::time_t now);

// At start, before the first due check: runs each event to catch up through run (which holds it
// back while the recorder is busy), its history entry marked catch-up, then remembers now as seen.
// Returns how many it ran. A history that cannot be read catches nothing up.
std::size_t catchUpAtStart(CBaseData& data, HistoryStore& store, EventActions& actions,
                           const std::function<void(CEvent&)>& run, std::time_t now);

} // namespace tarv
