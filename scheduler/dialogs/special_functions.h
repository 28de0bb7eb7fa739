// The three special-function commands and the radio buttons that choose them.
#pragma once

#include <string_view>

namespace tarv {

// The button checked when the dialog opens on a command: Exit Windows and Restart Computer
// for their own texts, Restart Windows for any other (the empty text too).
int specialButtonFor(std::string_view command);
// The command text of a button; empty for any other number.
std::string_view specialCommandOf(int buttonId);
// True for exactly one of the three command texts.
bool isSpecialCommand(std::string_view command);

} // namespace tarv
