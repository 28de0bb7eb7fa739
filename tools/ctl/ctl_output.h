// What tarvex-ctl prints: events as text for people and as JSON for programs.
#pragma once

#include "scheduler/engine/event_control.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarv::ctl {

// A JSON string literal of the text, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

// One event as a JSON object: title, command, macro, frequency, start, next_run (null for
// never), disabled, warning, catch_up, and, with Description::Included, description.
enum class Description { Left, Included };
std::string eventJson(const EventSummary& event, Description description);
// The events as a JSON array, one object to a line.
std::string eventsJson(const std::vector<EventSummary>& events);

// One line per event: next run, frequency, flags and title.
std::string eventsText(const std::vector<EventSummary>& events);
// Every field of one event, a "name: value" line each.
std::string eventText(const EventSummary& event);

} // namespace tarv::ctl
