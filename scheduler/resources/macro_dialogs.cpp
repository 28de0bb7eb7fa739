/*
 * Holds the layouts of the macro manager, the End Recording window, the macro editor and the two
 * password dialogs, one control table and one template each. A template refers to its table, and
 * an accessor hands the template out by reference, valid for the whole run. There is no lookup by
 * number here, so a new dialog needs an accessor of its own. What a button does is decided by
 * whoever handles its number; the tables fix only place, caption, style and tab order.
 */
#include "scheduler/resources/macro_dialogs.h"

#include "platform/ui/ui.h"
#include "scheduler/resources/macro_ids.h"

namespace tarv::res {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::kNoId;

// Dialog 110, 219 x 125 units. Tab order is table order.
constexpr ControlTemplate kMacroRecorderControls[] = {
    {ControlKind::Label, kNoId, "&Macro Name:", 11, 8, 65, 8},
    {ControlKind::DropDownCombo, IDC_MACRO_LIST, "", 11, 19, 138, 97, ui::kSorted | ui::kVScroll},
    {ControlKind::Label, kNoId, "&Comment:", 11, 41, 84, 8},
    {ControlKind::MultiLineEdit, IDC_MACRO_COMMENT, "", 10, 52, 138, 58, ui::kHScroll},
    {ControlKind::Button, IDC_MACRO_NEW, "&New", 157, 7, 52, 14},
    {ControlKind::Button, IDC_MACRO_DELETE, "&Delete", 157, 23, 52, 14},
    {ControlKind::Button, IDC_MACRO_RECORD, "&Record", 157, 39, 52, 14},
    {ControlKind::Button, IDC_MACRO_PLAY, "&Play", 157, 55, 52, 14},
    {ControlKind::Button, IDC_MACRO_EDIT, "&Edit", 157, 71, 52, 14},
    {ControlKind::Button, IDC_MACRO_ASSIGN, "&Assign", 157, 87, 52, 14},
    {ControlKind::DefaultButton, ui::IDCANCEL, "&Close", 157, 103, 52, 14},
};

// Close is the default button but carries IDCANCEL, so this dialog has no IDOK button at all. The
// seven buttons are 16 units apart, from 7 to 103, and the last ends at 117 of 125 units; another
// one in that column needs a taller dialog. The combo's height of 97 takes in its dropped list,
// which is why it reaches past the comment field at 41.
constexpr ui::DialogTemplate kMacroRecorder{
    IDD_MACRO_RECORDER, "Tarvex Macro Recorder", 219, 125, "MS Sans Serif", 8,
    ui::kSystemMenu,    kMacroRecorderControls};

// Dialog 111: it floats above the program being recorded and never takes the focus from it,
// and it has no close box, so only End Recording (which stops the recording) closes it. It is
// 150 units wide rather than 114, so that window managers that put three buttons in its title
// bar still show its caption whole; the button stays centred.
constexpr ControlTemplate kEndRecordingControls[] = {
    {ControlKind::Button, ui::IDCANCEL, "&End Recording", 38, 3, 73, 14},
    {ControlKind::Button, IDC_END_RECORDING_SHOWN, "", 137, 7, 6, 6, ui::kHidden},
};

// The visible button sits at 38 because (150 - 73) / 2 is 38.5; a new width means working this out
// again. It carries IDCANCEL, so the stop request arrives as the cancel command and not under a
// number of its own.
constexpr ui::DialogTemplate kEndRecording{
    IDD_END_RECORDING,    "End Recording", 150, 20, "MS Sans Serif", 8, ui::kTopmost | ui::kNoActivate,
    kEndRecordingControls};

// Dialog 112, 341 x 173 units.
constexpr ControlTemplate kEditMacroControls[] = {
    {ControlKind::MultiLineEdit, IDC_EDIT_TEXT, "", 5, 9, 330, 109, ui::kWantReturn | ui::kVScroll},
    {ControlKind::Label, kNoId, "Status:", 5, 122, 30, 8},
    {ControlKind::Edit, IDC_EDIT_STATUS, "", 5, 134, 330, 12, ui::kReadOnly},
    {ControlKind::Button, IDC_EDIT_SAVE, "&Save", 85, 154, 50, 14},
    {ControlKind::Button, IDC_EDIT_HELP, "&Help", 145, 154, 50, 14},
    {ControlKind::DefaultButton, ui::IDOK, "&Close", 205, 154, 50, 14},
};

// Save has its own number and IDOK belongs to Close, so IDOK from this dialog does not mean that
// Save was pressed. The status line is a read-only edit.
constexpr ui::DialogTemplate kEditMacro{IDD_EDIT_MACRO,  "Edit Macro",      341, 173, "MS Sans Serif", 8,
                                        ui::kSystemMenu, kEditMacroControls};

// Dialog 117, 185 x 94 units.
constexpr ControlTemplate kPasswordControls[] = {
    {ControlKind::CenteredText, kNoId, "Please enter the password.", 33, 10, 117, 12},
    {ControlKind::Edit, IDC_PASSWORD, "", 54, 26, 76, 12, ui::kPassword},
    {ControlKind::Button, IDC_CHANGE_PASSWORD, "Change &Password", 55, 47, 75, 14},
    {ControlKind::DefaultButton, ui::IDOK, "&OK", 31, 74, 50, 14},
    {ControlKind::Button, ui::IDCANCEL, "&Cancel", 104, 74, 50, 14},
};

// This constant shares its name with the style flag ui::kPassword. The tables must keep the ui::
// prefix, because a plain kPassword further down would name this template.
constexpr ui::DialogTemplate kPassword{IDD_PASSWORD,    "Tarvex Password", 185, 94, "MS Sans Serif", 8,
                                       ui::kSystemMenu, kPasswordControls};

// Dialog 118, 206 x 81 units.
constexpr ControlTemplate kChangePasswordControls[] = {
    {ControlKind::Label, kNoId, "Enter the current &password", 5, 8, 96, 8},
    {ControlKind::Edit, IDC_CURRENT_PASSWORD, "", 106, 7, 96, 13, ui::kPassword},
    {ControlKind::Label, kNoId, "&Enter the new password", 5, 25, 96, 8},
    {ControlKind::Edit, IDC_NEW_PASSWORD, "", 106, 24, 96, 13, ui::kPassword},
    {ControlKind::Label, kNoId, "&Re-enter the new password", 5, 42, 96, 8},
    {ControlKind::Edit, IDC_REENTER_PASSWORD, "", 106, 41, 96, 13, ui::kPassword},
    {ControlKind::DefaultButton, ui::IDOK, "&OK", 47, 61, 50, 14},
    {ControlKind::Button, ui::IDCANCEL, "&Cancel", 109, 61, 50, 14},
};

// The three entries have separate numbers so that the new password and its repetition can be read
// and compared; the template itself checks nothing. Each label stands directly before its field in
// the table, and the rows are 17 units apart.
constexpr ui::DialogTemplate kChangePassword{
    IDD_CHANGE_PASSWORD, "Tarvex Change Password", 206, 81, "MS Sans Serif", 8,
    ui::kSystemMenu,     kChangePasswordControls};

} // namespace

const ui::DialogTemplate& macroRecorderTemplate() {
    return kMacroRecorder;
}

const ui::DialogTemplate& endRecordingTemplate() {
    return kEndRecording;
}

const ui::DialogTemplate& editMacroTemplate() {
    return kEditMacro;
}

const ui::DialogTemplate& passwordTemplate() {
    return kPassword;
}

const ui::DialogTemplate& changePasswordTemplate() {
    return kChangePassword;
}

} // namespace tarv::res
