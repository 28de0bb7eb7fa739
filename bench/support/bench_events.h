// Event lists for benchmarks: many events as a user might keep them, or Once events at given
// moments that each run a command.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tarv {

class CBaseData;

namespace bench {

// Appends count events with distinct titles in no particular order, commands, descriptions and
// every frequency; all start in 2036, so none comes due while a benchmark runs.
void addManyEvents(CBaseData& data, int count, unsigned seed = 1995);

// Appends a Once event for each moment (a whole minute, local time) running the command.
void addOnceEvents(CBaseData& data, const std::vector<std::time_t>& moments, const std::string& command);

} // namespace bench
} // namespace tarv
