// The printed log as data: every text of every page with its place and right clip edge, in
// the printer's device pixels. The dialog paints it; tests read it.
#pragma once

#include "scheduler/dialogs/log_lines.h"

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

inline constexpr std::string_view kPrintJobName = "Tarvex Plus Log";
inline constexpr std::string_view kPrintTitle = "Tarvex Plus Event Log";
inline constexpr int kPrintRowsPerPage = 50;

struct PrinterMetrics {
    int dotsPerInch = 300; // horizontal resolution
    int pageWidth = 0;     // device pixels
    int lineHeight = 0;    // height of "Event Title" in the printer's font
    std::function<int(std::string_view)> textWidth;
};

struct PrintedText {
    int x;
    int y;
    // Right edge of the clip rectangle; 0 for none.
    int clipRight;
    std::string text;
};

using PrintedPage = std::vector<PrintedText>;

// The four column positions for the resolution (1, 800, 1600, 1900 at 300 dpi).
std::array<int, 4> printColumns(int dotsPerInch);

// Pages for the log's entries, at least one. dateText is the day the log is printed,
// formatted "%A, %B %d, %Y".
std::vector<PrintedPage> layoutLogPages(const LogLines& log, const PrinterMetrics& metrics,
                                        std::string_view dateText);

// "%A, %B %d, %Y" in English whatever the desktop's locale, as the rest of the log reads.
std::string printDateText(std::time_t now);

} // namespace tarv
