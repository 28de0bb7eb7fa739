// Numbers of the review, log viewer, calendar and special-functions dialogs and their controls.
#pragma once

namespace tarv::res {

inline constexpr int IDD_CALENDAR = 103;
inline constexpr int IDD_EVENT_REVIEW = 113;
inline constexpr int IDD_LOG_FILE = 114;
inline constexpr int IDD_SPECIAL_FUNCTIONS = 119;

// Calendar: the day cells are 122 + 7 * row + column, Sunday first.
inline constexpr int IDC_CAL_FIRST_CELL = 122;
inline constexpr int IDC_CAL_LAST_CELL = 163;
inline constexpr int IDC_CAL_NEXT_MONTH = 165;
inline constexpr int IDC_CAL_PREVIOUS_MONTH = 166;
inline constexpr int IDC_CAL_NEXT_YEAR = 167;
inline constexpr int IDC_CAL_PREVIOUS_YEAR = 168;
inline constexpr int IDC_CAL_HEADER = 169;

// Event review.
inline constexpr int IDC_REVIEW_LIST = 215;
inline constexpr int IDC_REVIEW_HOUR = 218;
inline constexpr int IDC_REVIEW_TODAY = 219;
inline constexpr int IDC_REVIEW_WEEK = 220;
inline constexpr int IDC_REVIEW_MONTH = 221;
inline constexpr int IDC_REVIEW_ALL = 222;

// Log viewer.
inline constexpr int IDC_LOG_CLEAR = 226;
inline constexpr int IDC_LOG_PRINT = 239;
inline constexpr int IDC_LOG_LIST = 244;

// Special functions.
inline constexpr int IDC_SPECIAL_RESTART_WINDOWS = 241;
inline constexpr int IDC_SPECIAL_RESTART_COMPUTER = 242;
inline constexpr int IDC_SPECIAL_EXIT_WINDOWS = 243;

} // namespace tarv::res
