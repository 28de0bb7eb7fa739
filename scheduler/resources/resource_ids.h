// Numbers of the scheduler's dialogs, controls, icon and strings.
#pragma once

namespace tarv::res {

// Dialog and control numbers are separate sets: 101 is also IDC_TITLE_LABEL, and 109 is also
// IDC_MINUTE.
inline constexpr int IDD_EVENTFORM = 101;
inline constexpr int IDD_WARNING = 109;
inline constexpr int IDI_TARVEX = 2;

// Main event form.
inline constexpr int IDC_TITLE_LABEL = 101;
inline constexpr int IDC_TITLE = 103;
inline constexpr int IDC_HOUR = 108;
inline constexpr int IDC_MINUTE = 109;
inline constexpr int IDC_MONTH = 110;
inline constexpr int IDC_DAY = 111;
inline constexpr int IDC_EVENT = 113;
inline constexpr int IDC_DISABLE = 115;
inline constexpr int IDC_WARNING = 118;
inline constexpr int IDC_BROWSE = 120;
inline constexpr int IDC_CALENDAR = 164;
inline constexpr int IDC_YEAR = 170;
inline constexpr int IDC_FREQUENCY = 171;
inline constexpr int IDC_AM = 174;
inline constexpr int IDC_PM = 175;
inline constexpr int IDC_DESCRIPTION = 177;
inline constexpr int IDC_LOGFILE = 179;
inline constexpr int IDC_HELP = 180;
inline constexpr int IDC_DELETE = 181;
// The clock's numbers are not one unbroken range: 185 in their midst is the Set Current button, so
// a loop from 182 to 187 would hit it too.
inline constexpr int IDC_CLOCK_WEEKDAY = 182;
inline constexpr int IDC_CLOCK_DATE = 183;
inline constexpr int IDC_CLOCK_TIME = 184;
inline constexpr int IDC_SET_CURRENT = 185;
inline constexpr int IDC_CLOCK_SECONDS = 186;
inline constexpr int IDC_CLOCK_AMPM = 187;
// Control numbers need to be unique only within one dialog: the macro manager uses 202 for its New
// button.
inline constexpr int IDC_MACROS = 202;
inline constexpr int IDC_MACRO_NAME = 203;
inline constexpr int IDC_EXIT = 207;
inline constexpr int IDC_NEW_EVENT = 212;
inline constexpr int IDC_REVIEW = 216;
inline constexpr int IDC_TEST = 228;
inline constexpr int IDC_MINIMIZE = 229;
inline constexpr int IDC_SPECIAL = 240;
// 1 is the number Windows gives to IDOK, and Save is also the form's default button.
inline constexpr int IDC_SAVE = 1;

// Warning window.
inline constexpr int IDC_RUN_NOW = 190;
inline constexpr int IDC_CANCEL_EVENT = 191;
inline constexpr int IDC_SNOOZE = 192;
inline constexpr int IDC_WARN_TITLE = 195;
inline constexpr int IDC_WARN_COMMAND = 196;

// String table.
inline constexpr int IDS_APP_TITLE = 57344;
// The string numbers skip 57345, for which loadString() gives an empty view.
inline constexpr int IDS_APP_TITLE_ICON = 57346;

} // namespace tarv::res
