// The event log as the log viewer reads it: lines of at most 398 characters, four per entry.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

// Longer lines of the file continue on the next line, which shifts the framing of every
// later entry.
inline constexpr std::size_t kLogLineLimit = 398;
// A log over this many bytes is refused as too large to display. Far beyond a year of
// hourly runs, and small enough that the viewer opens at once.
inline constexpr std::size_t kLogDisplayLimit = 1u << 20;

enum class LogLoadFailure { Missing, TooLarge };

struct LogLines {
    // Every line of the file without its line end; entry k starts at entryStarts[k].
    std::vector<std::string> lines;
    std::vector<std::size_t> entryStarts;

    std::size_t entryCount() const { return entryStarts.size(); }
    // The four lines of an entry (title, command, date, time).
    std::vector<std::string_view> entry(std::size_t index) const;
    void clear();
};

// Frames the file's text: four lines per entry, as long as an entry's first line can be
// read; an entry cut short at the end of the file gets empty lines.
LogLines frameLog(std::string_view text);

struct LogLoad {
    LogLines log;
    // Set when the log could not be shown.
    std::optional<LogLoadFailure> failure;
};

// Reads and frames the log file; a missing or unreadable file is Missing, one over
// limitBytes TooLarge.
LogLoad loadLog(const std::string& path, std::size_t limitBytes = kLogDisplayLimit);

// Empties the log file, keeping it in place.
[[nodiscard]] Status clearLog(const std::string& path);

} // namespace tarv
