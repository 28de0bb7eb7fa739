#include "scheduler/resources/dialogs.h"

#include "scheduler/resources/resource_ids.h"

namespace tarv::res {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::kNoId;

// Dialog 101, 274 x 242 units. Tab order is table order.
constexpr ControlTemplate kEventFormControls[] = {
    {ControlKind::Label, kNoId, "&Start Date:", 7, 8, 44, 8},
    {ControlKind::Edit, IDC_MONTH, "", 53, 6, 18, 12},
    {ControlKind::Edit, IDC_DAY, "", 73, 6, 18, 12},
    {ControlKind::Edit, IDC_YEAR, "", 93, 6, 25, 12},
    {ControlKind::Label, kNoId, "Start &Time:", 7, 24, 44, 8},
    {ControlKind::Edit, IDC_HOUR, "", 53, 22, 18, 12},
    {ControlKind::Edit, IDC_MINUTE, "", 73, 22, 18, 12},
    {ControlKind::RadioButton, IDC_AM, "AM", 94, 23, 23, 10, ui::kGroup},
    {ControlKind::RadioButton, IDC_PM, "PM", 118, 23, 23, 10},
    {ControlKind::Label, kNoId, "&Frequency:", 7, 40, 44, 8},
    {ControlKind::DropDownList, IDC_FREQUENCY, "", 53, 38, 65, 110, ui::kVScroll},
    {ControlKind::Button, IDC_CALENDAR, "C&alendar", 145, 5, 48, 14},
    {ControlKind::Button, IDC_SET_CURRENT, "Set C&urrent", 145, 21, 48, 14},
    {ControlKind::Button, IDC_TEST, "&Test", 145, 37, 48, 14},
    {ControlKind::Label, IDC_TITLE_LABEL, "&Event Title", 7, 60, 100, 8},
    {ControlKind::DropDownCombo, IDC_TITLE, "", 7, 70, 204, 90, ui::kSorted | ui::kVScroll},
    {ControlKind::Label, kNoId, "Event&:", 7, 88, 100, 8},
    {ControlKind::MultiLineEdit, IDC_EVENT, "", 7, 98, 204, 26, ui::kVScroll},
    {ControlKind::Button, IDC_BROWSE, "&Browse", 217, 98, 50, 14},
    {ControlKind::Button, IDC_SPECIAL, "&Special", 217, 114, 50, 14},
    {ControlKind::Label, kNoId, "Descri&ption:", 7, 128, 100, 8},
    {ControlKind::MultiLineEdit, IDC_DESCRIPTION, "", 7, 138, 204, 28, ui::kWantReturn | ui::kVScroll},
    {ControlKind::Label, kNoId, "Macro &Name:", 7, 173, 46, 8},
    {ControlKind::Edit, IDC_MACRO_NAME, "", 55, 171, 156, 12},
    {ControlKind::Button, IDC_MACROS, "&Macros ...", 217, 170, 50, 14},
    {ControlKind::Button, IDC_NEW_EVENT, "&New Event", 7, 204, 62, 14},
    {ControlKind::DefaultButton, IDC_SAVE, "Sa&ve Event", 73, 204, 62, 14},
    {ControlKind::Button, IDC_DELETE, "&Delete Event", 139, 204, 62, 14},
    {ControlKind::CheckBox, IDC_WARNING, "&Warning Window", 7, 188, 90, 10},
    {ControlKind::CheckBox, IDC_DISABLE, "Disable E&vent", 101, 188, 90, 10},
    {ControlKind::Button, IDC_LOGFILE, "&Log File", 205, 204, 62, 14},
    {ControlKind::Button, IDC_REVIEW, "&Review", 7, 222, 62, 14},
    {ControlKind::Button, IDC_HELP, "&Help", 73, 222, 62, 14},
    {ControlKind::Button, IDC_MINIMIZE, "Minimi&ze", 139, 222, 62, 14},
    {ControlKind::Button, IDC_EXIT, "E&xit", 205, 222, 62, 14},
    {ControlKind::GroupBox, kNoId, "", 197, 2, 70, 50},
    {ControlKind::CenteredText, IDC_CLOCK_WEEKDAY, "", 199, 9, 66, 9},
    {ControlKind::CenteredText, IDC_CLOCK_DATE, "", 199, 21, 66, 9},
    {ControlKind::RightText, IDC_CLOCK_TIME, "", 199, 35, 34, 9},
    {ControlKind::Label, IDC_CLOCK_SECONDS, "", 234, 35, 12, 9},
    {ControlKind::Label, IDC_CLOCK_AMPM, "", 247, 35, 17, 9},
};

// The width must hold the furthest control edge: both bottom button rows end at 205 + 62 = 267,
// leaving 7 of the 274 units. The clock's bottom line is made of three controls, with the
// right-aligned time ending at 233, the seconds starting at 234 and AM/PM at 247, so they have to
// move together. The two check boxes follow Delete Event in the table though they sit above it, so
// Tab reaches them after that button.
constexpr ui::DialogTemplate kEventForm{
    IDD_EVENTFORM,     "Tarvex Plus For Windows 1.05", 274, 242, "MS Sans Serif", 8, ui::kMinimizeBox,
    kEventFormControls};

// Dialog 109, 215 x 99 units.
constexpr ControlTemplate kWarningControls[] = {
    {ControlKind::DefaultButton, IDC_RUN_NOW, "Run Event Now", 7, 76, 62, 14},
    {ControlKind::Button, IDC_CANCEL_EVENT, "Cancel Event", 76, 76, 62, 14},
    {ControlKind::Button, IDC_SNOOZE, "Snooze", 145, 76, 63, 14},
    {ControlKind::CenteredText, kNoId,
     "You have set a warning for a Tarvex Plus event. Respond to this Event below.", 7, 6, 201, 18},
    {ControlKind::Label, kNoId, "Event Title:", 7, 32, 44, 8},
    {ControlKind::Edit, IDC_WARN_TITLE, "", 53, 30, 155, 12, ui::kReadOnly},
    {ControlKind::Label, kNoId, "Command:", 7, 50, 44, 8},
    {ControlKind::Edit, IDC_WARN_COMMAND, "", 53, 48, 155, 12, ui::kReadOnly},
};

// Run Event Now is the default button and stands first in the table, so it also leads the tab
// order. Title and command are read-only edits that start empty and have to be filled in through
// their control numbers.
constexpr ui::DialogTemplate kWarningWindow{
    IDD_WARNING,     "Tarvex Plus Event Processor", 215, 99, "MS Sans Serif", 8, ui::kSystemMenu,
    kWarningControls};

} // namespace

const ui::DialogTemplate& eventFormTemplate() {
    return kEventForm;
}

const ui::DialogTemplate& warningWindowTemplate() {
    return kWarningWindow;
}

// Looks a template up by resource number, for the two dialogs of this table only. Number 110, the
// macro recorder, gives null although its template exists, because that one is reached through its
// own accessor.
const ui::DialogTemplate* dialogTemplate(int id) {
    switch (id) {
    case IDD_EVENTFORM:
        return &kEventForm;
    case IDD_WARNING:
        return &kWarningWindow;
    // An unknown number is reported as null and not as a fallback dialog, so the result needs a
    // test before it is dereferenced.
    default:
        return nullptr;
    }
}

} // namespace tarv::res
