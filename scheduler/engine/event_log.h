// The event log "tarvex.log": four CR LF lines per run (title, command, date, time), appended.
#pragma once

#include "platform/core/result.h"

#include <ctime>
#include <string>
#include <string_view>

namespace tarv {

class CEvent;

inline constexpr std::string_view kEventLogFileName = "tarvex.log";

// The log in the data directory.
std::string eventLogPath();

// The record of one run at a moment of local time.
std::string formatLogRecord(const CEvent& event, std::time_t when);

// Appends the record of a run at when to the log, creating the file (and the data directory)
// when missing. A record that cannot be written is never left half-written.
Status WriteLogRecord(const CEvent& event, std::time_t when);
Status WriteLogRecord(const CEvent& event, const std::string& logPath, std::time_t when);

} // namespace tarv
