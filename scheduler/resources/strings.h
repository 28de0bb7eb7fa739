// The scheduler's string table.
#pragma once

#include <string_view>

namespace tarv::res {

// String 57344: the caption of the form and of the program's message boxes.
inline constexpr std::string_view kAppTitle = "Tarvex Plus For Windows 1.05";
// String 57346: the caption of the minimized form.
inline constexpr std::string_view kAppTitleIcon = "Tarvex Plus";

std::string_view loadString(int id);

} // namespace tarv::res
