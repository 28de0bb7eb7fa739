// The installer's dialog templates and control numbers.
#pragma once

#include "platform/ui/dialog_template.h"

namespace tarv::setup {

// Each number belongs to one template, so a new dialog needs one of its own.
inline constexpr int IDD_WELCOME = 200;
inline constexpr int IDD_INSERTDISK = 201;
inline constexpr int IDD_STATUS = 202;

// No control number occurs twice, even across dialogs, so a number alone tells which control is
// meant.
inline constexpr int IDC_METER = 100;
inline constexpr int IDC_DESTINATION = 101;
inline constexpr int IDC_DISK_LABEL = 102;
inline constexpr int IDC_STATUS_FIRST = 103;
inline constexpr int IDC_STATUS_SECOND = 104;
inline constexpr int IDC_SOURCE = 105;
inline constexpr int IDC_PROGRAM_GROUP = 106;
inline constexpr int IDC_STARTUP_GROUP = 107;
inline constexpr int IDC_NAME = 401;
inline constexpr int IDC_COMPANY = 402;
inline constexpr int IDC_PASSWORD = 403;

// The references stay valid until the program ends, because the templates are constants with
// static storage.
const ui::DialogTemplate& welcomeTemplate();
const ui::DialogTemplate& insertDiskTemplate();
const ui::DialogTemplate& statusTemplate();

} // namespace tarv::setup
