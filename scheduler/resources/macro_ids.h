// Numbers of the macro manager, the End Recording window, the macro editor, the password prompt
// and the change-password dialog, and of their controls.
#pragma once

#include <string_view>

namespace tarv::res {

inline constexpr int IDD_MACRO_RECORDER = 110;
inline constexpr int IDD_END_RECORDING = 111;
inline constexpr int IDD_EDIT_MACRO = 112;
inline constexpr int IDD_PASSWORD = 117;
inline constexpr int IDD_CHANGE_PASSWORD = 118;

// Macro manager.
inline constexpr int IDC_MACRO_RECORD = 198;
inline constexpr int IDC_MACRO_LIST = 199;
inline constexpr int IDC_MACRO_DELETE = 200;
inline constexpr int IDC_MACRO_COMMENT = 201;
inline constexpr int IDC_MACRO_NEW = 202;
inline constexpr int IDC_MACRO_PLAY = 208;
inline constexpr int IDC_MACRO_ASSIGN = 210;
inline constexpr int IDC_MACRO_EDIT = 211;

// End Recording window: the hidden button that receives the command the window posts itself.
inline constexpr int IDC_END_RECORDING_SHOWN = 209;

// Macro editor.
inline constexpr int IDC_EDIT_SAVE = 213;
inline constexpr int IDC_EDIT_TEXT = 214;
inline constexpr int IDC_EDIT_STATUS = 224;
inline constexpr int IDC_EDIT_HELP = 227;

// Password prompt and change dialog.
inline constexpr int IDC_PASSWORD = 232;
inline constexpr int IDC_CHANGE_PASSWORD = 235;
inline constexpr int IDC_CURRENT_PASSWORD = 236;
inline constexpr int IDC_NEW_PASSWORD = 237;
inline constexpr int IDC_REENTER_PASSWORD = 238;

// Help context 100 of the editor: the page about the macro language.
inline constexpr int IDH_MACRO_LANGUAGE = 100;
inline constexpr std::string_view kMacroLanguageHelpPage = "macro_language.html";

} // namespace tarv::res
