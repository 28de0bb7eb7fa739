/*
 * Holds the installer's three dialogs as constant tables. A control array gives kind, number,
 * text, position and size of the controls, and a DialogTemplate ties that array to a dialog
 * number, a size and a font. The functions at the end hand out references to these constants, so
 * the rest of the program reaches the tables through them. Positions count from the dialog's
 * corner, so a change to a dialog's size and to its controls must be made together.
 */
#include "setup/app/setup_resources.h"

#include "platform/ui/ui.h"

namespace tarv::setup {

namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::kNoId;

// Directory fields keep the case as typed: on Linux another case names another directory.
constexpr ControlTemplate kWelcomeControls[] = {
    {ControlKind::Label, kNoId, "Your &Name:", 7, 47, 38, 11},
    {ControlKind::Edit, IDC_NAME, "", 7, 58, 261, 12},
    {ControlKind::Label, kNoId, "Company Na&me:", 7, 73, 66, 12},
    {ControlKind::Edit, IDC_COMPANY, "", 7, 86, 261, 12},
    {ControlKind::Label, kNoId, "Optional Password:", 7, 107, 66, 12},
    {ControlKind::Edit, IDC_PASSWORD, "", 90, 105, 32, 13, ui::kPassword},
    {ControlKind::Label, kNoId, "Please see manual for details.", 130, 107, 109, 11},
    {ControlKind::Label, kNoId, "(Maximum 8 characters)", 7, 122, 78, 12},
    {ControlKind::Label, kNoId, "", 2, 139, 276, 1, ui::kBorder},
    {ControlKind::Label, kNoId,
     "Setup will install Tarvex Plus into the following directory, which it will create on your hard disk.  "
     "If you want to install Tarvex Plus in a different directory and/or drive, type the name of the "
     "directory below:",
     7, 146, 265, 29},
    {ControlKind::Label, kNoId, "Tarvex Plus &directory:", 7, 179, 90, 12},
    {ControlKind::Edit, IDC_DESTINATION, "", 103, 178, 165, 12, ui::kNotifyChange},
    {ControlKind::CheckBox, IDC_PROGRAM_GROUP, "Create a &Program Manager group for Tarvex Plus", 16, 196,
     190, 12},
    {ControlKind::CheckBox, IDC_STARTUP_GROUP, "Add Tarvex Plus Icon to Program Manager Startup Group", 16,
     211, 231, 12},
    {ControlKind::DefaultButton, ui::IDOK, "&Ok", 94, 228, 32, 16},
    {ControlKind::Button, ui::IDCANCEL, "&Cancel", 154, 228, 32, 16},
};

// The two buttons are centred in the width of 192: 48 is free on the left, and 192 - (112 + 32) =
// 48 on the right.
constexpr ControlTemplate kInsertDiskControls[] = {
    {ControlKind::Icon, kNoId, "", 4, 4, 16, 16},
    {ControlKind::Label, kNoId, "Setup needs the following disk:", 40, 4, 112, 8},
    {ControlKind::Label, IDC_DISK_LABEL, "Application Diskette", 40, 12, 112, 12},
    {ControlKind::Edit, IDC_SOURCE, "", 16, 32, 160, 12, ui::kNotifyChange},
    {ControlKind::DefaultButton, ui::IDOK, "&Ok", 48, 52, 32, 16},
    {ControlKind::Button, ui::IDCANCEL, "&Cancel", 112, 52, 32, 16},
};

// Both labels start empty because their text is set while setup runs. The meter is a custom
// control found by its class name; the 0 before that name fills the style field, which has to be
// given to reach it.
constexpr ControlTemplate kStatusControls[] = {
    {ControlKind::Label, IDC_STATUS_FIRST, "", 4, 4, 144, 8},
    {ControlKind::Label, IDC_STATUS_SECOND, "", 4, 16, 144, 12},
    {ControlKind::Custom, IDC_METER, "", 16, 28, 156, 12, 0, "meter"},
    {ControlKind::DefaultButton, ui::IDCANCEL, "&Cancel", 76, 48, 32, 16},
};

// The height leaves a small margin below the buttons: they end at 228 + 16 = 244 of 249. A control
// added at the bottom needs a greater height here.
constexpr ui::DialogTemplate kWelcome{IDD_WELCOME, "", 281, 249, "Helv", 8, 0, kWelcomeControls};
constexpr ui::DialogTemplate kInsertDisk{IDD_INSERTDISK, "", 192, 72, "Helv", 8, 0, kInsertDiskControls};
constexpr ui::DialogTemplate kStatus{IDD_STATUS, "", 188, 68, "Helv", 8, 0, kStatusControls};

} // namespace

const ui::DialogTemplate& welcomeTemplate() {
    return kWelcome;
}

const ui::DialogTemplate& insertDiskTemplate() {
    return kInsertDisk;
}

const ui::DialogTemplate& statusTemplate() {
    return kStatus;
}

} // namespace tarv::setup
