/*
 * Holds the layouts of the calendar, the event review, the log viewer and the special functions as
 * constant tables, each wrapped in a template and handed out by reference. The templates have
 * static storage, so a reference may be kept for the whole run. Lists, day cells and the calendar
 * header start empty and are filled through their control numbers, which makes the numbers in the
 * tables part of the contract with the handlers. The four dialogs share IDOK for their default
 * button but have otherwise separate control numbers.
 */
#include "scheduler/resources/review_dialogs.h"

#include "platform/ui/ui.h"
#include "scheduler/resources/review_ids.h"

namespace tarv::res {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::kNoId;

// Dialog 103, 123 x 164 units. The day cells run row by row from Sunday.
constexpr ControlTemplate kCalendarControls[] = {
    {ControlKind::Edit, IDC_CAL_HEADER, "", 8, 3, 105, 14, ui::kReadOnly | ui::kCentered},
    {ControlKind::Label, kNoId, "S", 21, 20, 8, 7},
    {ControlKind::Label, kNoId, "M", 33, 20, 8, 7},
    {ControlKind::Label, kNoId, "T", 45, 20, 8, 7},
    {ControlKind::Label, kNoId, "W", 54, 20, 8, 7},
    {ControlKind::Label, kNoId, "T", 69, 20, 8, 7},
    {ControlKind::Label, kNoId, "F", 81, 20, 8, 7},
    {ControlKind::Label, kNoId, "S", 93, 20, 8, 7},
    {ControlKind::Edit, 122, "", 17, 30, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 123, "", 29, 30, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 124, "", 41, 30, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 125, "", 53, 30, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 126, "", 65, 30, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 127, "", 77, 30, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 128, "", 89, 30, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 129, "", 17, 42, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 130, "", 29, 42, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 131, "", 41, 42, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 132, "", 53, 42, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 133, "", 65, 42, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 134, "", 77, 42, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 135, "", 89, 42, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 136, "", 17, 54, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 137, "", 29, 54, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 138, "", 41, 54, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 139, "", 53, 54, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 140, "", 65, 54, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 141, "", 77, 54, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 142, "", 89, 54, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 143, "", 17, 66, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 144, "", 29, 66, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 145, "", 41, 66, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 146, "", 53, 66, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 147, "", 65, 66, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 148, "", 77, 66, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 149, "", 89, 66, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 150, "", 17, 78, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 151, "", 29, 78, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 152, "", 41, 78, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 153, "", 53, 78, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 154, "", 65, 78, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 155, "", 77, 78, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 156, "", 89, 78, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 157, "", 17, 90, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 158, "", 29, 90, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 159, "", 41, 90, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 160, "", 53, 90, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 161, "", 65, 90, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 162, "", 77, 90, 12, 12, ui::kReadOnly},
    {ControlKind::Edit, 163, "", 89, 90, 12, 12, ui::kReadOnly},
    {ControlKind::Button, IDC_CAL_PREVIOUS_MONTH, " <", 18, 108, 19, 11},
    {ControlKind::CenteredText, kNoId, "Month", 48, 110, 24, 7},
    {ControlKind::Button, IDC_CAL_NEXT_MONTH, " >", 82, 108, 19, 11},
    {ControlKind::Button, IDC_CAL_PREVIOUS_YEAR, " <", 18, 122, 19, 11},
    {ControlKind::CenteredText, kNoId, "Year", 47, 122, 24, 7},
    {ControlKind::Button, IDC_CAL_NEXT_YEAR, " >", 82, 122, 19, 11},
    {ControlKind::DefaultButton, ui::IDOK, "&OK", 6, 138, 50, 14},
    {ControlKind::Button, ui::IDCANCEL, "&Cancel", 64, 138, 50, 14},
};

// The grid has 42 cells, six weeks of seven, because a 31-day month that starts on a Saturday
// needs 6 + 31 = 37 cells and five weeks give only 35. Number and place go together: row 2, column
// 3 is 122 + 14 + 3 = 139, at x = 17 + 3 * 12 = 53 and y = 30 + 2 * 12 = 54. The cell numbers are
// written out in the table, so changing IDC_CAL_FIRST_CELL or IDC_CAL_LAST_CELL alone would break
// the match.
constexpr ui::DialogTemplate kCalendar{IDD_CALENDAR,    "Calendar",       123, 164, "MS Sans Serif", 8,
                                       ui::kSystemMenu, kCalendarControls};

// Dialog 113, 311 x 181 units.
constexpr ControlTemplate kEventReviewControls[] = {
    {ControlKind::DefaultButton, ui::IDOK, "&Close", 243, 9, 50, 14},
    {ControlKind::GroupBox, kNoId, "Show events for", 239, 33, 67, 101},
    {ControlKind::RadioButton, IDC_REVIEW_HOUR, "This &Hour", 247, 51, 52, 10, ui::kGroup},
    {ControlKind::RadioButton, IDC_REVIEW_TODAY, "&Today", 247, 67, 35, 10},
    {ControlKind::RadioButton, IDC_REVIEW_WEEK, "This &Week", 247, 83, 52, 10},
    {ControlKind::RadioButton, IDC_REVIEW_MONTH, "This &Month", 247, 99, 51, 10},
    {ControlKind::RadioButton, IDC_REVIEW_ALL, "&All", 247, 115, 35, 10},
    {ControlKind::Label, kNoId, "Event Title", 5, 6, 48, 8},
    {ControlKind::ListBox, IDC_REVIEW_LIST, "", 5, 18, 229, 156, ui::kOwnerDraw | ui::kVScroll},
    {ControlKind::Label, kNoId, "Date", 85, 6, 22, 8},
    {ControlKind::Label, kNoId, "Time", 123, 6, 22, 8},
    {ControlKind::Label, kNoId, "Frequency", 173, 6, 43, 8},
};

// The list is owner-drawn, so its columns exist only in the code that paints the rows. The
// headings at 5, 85, 123 and 173 are plain labels, and moving one does not move the column under
// it. The group flag on This Hour starts the set of five exclusive choices; a radio button added
// before it would fall outside that set. Close comes first in the table and therefore first in the
// tab order, although it sits to the right of the list.
constexpr ui::DialogTemplate kEventReview{IDD_EVENT_REVIEW, "Event Review",      311, 181, "MS Sans Serif", 8,
                                          ui::kSystemMenu,  kEventReviewControls};

// Dialog 114, 290 x 177 units.
constexpr ControlTemplate kLogFileControls[] = {
    {ControlKind::DefaultButton, ui::IDOK, "&Close", 120, 159, 50, 14},
    {ControlKind::Button, IDC_LOG_PRINT, "&Print", 182, 159, 50, 14},
    {ControlKind::Button, IDC_LOG_CLEAR, "Clear &Logfile", 58, 159, 50, 14},
    {ControlKind::Label, kNoId, "Event Title", 9, 4, 44, 7},
    {ControlKind::Label, kNoId, "Event Name", 84, 4, 44, 8},
    {ControlKind::Label, kNoId, "Date", 195, 4, 22, 8},
    {ControlKind::Label, kNoId, "Time", 234, 4, 22, 8},
    {ControlKind::ListBox, IDC_LOG_LIST, "", 6, 17, 277, 136, ui::kOwnerDraw | ui::kVScroll},
};

// Close is the default button, so the Enter key is not tied to clearing the log. The buttons stand
// 62 units apart with Close in the middle, at (290 - 50) / 2 = 120, but the table lists Close,
// Print, Clear, so Tab does not follow them from left to right. As in the event review, the
// headings at 9, 84, 195 and 234 have to be kept in line with the painted columns by hand.
constexpr ui::DialogTemplate kLogFile{IDD_LOG_FILE,    "Tarvex Plus Logfile", 290, 177, "MS Sans Serif", 8,
                                      ui::kSystemMenu, kLogFileControls};

// Dialog 119, 139 x 93 units.
constexpr ControlTemplate kSpecialFunctionsControls[] = {
    {ControlKind::RadioButton, IDC_SPECIAL_RESTART_WINDOWS, "Restart Windows", 34, 12, 71, 10, ui::kGroup},
    {ControlKind::RadioButton, IDC_SPECIAL_RESTART_COMPUTER, "Restart Computer", 34, 30, 71, 10},
    {ControlKind::RadioButton, IDC_SPECIAL_EXIT_WINDOWS, "Exit Windows", 34, 48, 71, 10},
    {ControlKind::DefaultButton, ui::IDOK, "OK", 15, 69, 50, 14},
    {ControlKind::Button, ui::IDCANCEL, "Cancel", 73, 69, 50, 14},
};

// The three radio buttons form one group and only hold the choice; OK and Cancel end the dialog.
// No flag in the table marks a choice as selected, so a starting selection has to be set in code.
// The choice is read from the radio buttons' own numbers, 241 to 243, since IDOK says only that it
// was confirmed.
constexpr ui::DialogTemplate kSpecialFunctions{
    IDD_SPECIAL_FUNCTIONS, "Special Functions",      139, 93, "MS Sans Serif", 8,
    ui::kSystemMenu,       kSpecialFunctionsControls};

} // namespace

// The returned template is shared and constant, so per-use data such as the month shown belongs in
// the dialog's handler and not here.
const ui::DialogTemplate& calendarTemplate() {
    return kCalendar;
}

const ui::DialogTemplate& eventReviewTemplate() {
    return kEventReview;
}

const ui::DialogTemplate& logFileTemplate() {
    return kLogFile;
}

const ui::DialogTemplate& specialFunctionsTemplate() {
    return kSpecialFunctions;
}

} // namespace tarv::res
