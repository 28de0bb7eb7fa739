// The run history as tarvex-ctl prints it: a JSON array, or lines for a terminal.
#pragma once

#include "scheduler/history/run_entry.h"

#include <string>
#include <vector>

namespace tarv {

// An array of objects in the order given, each with "title", "command", "started_at" (ISO 8601
// local time), "outcome", "error" (null when none), "exit_status", "signal", "duration_ms" and
// "output" (null until the program has ended) and "catch_up". Bytes that are not UTF-8 become
// U+FFFD. Ends with a line break.
std::string historyJson(const std::vector<HistoryEntry>& entries);

// One line per entry: when, the outcome (with the status, signal or reason), the duration and the
// title; the output, when there is any, indented below its line.
std::string historyText(const std::vector<HistoryEntry>& entries);

// The text as a JSON string, quotes included.
std::string jsonString(std::string_view text);

} // namespace tarv
