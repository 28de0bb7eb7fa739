// The scheduler's command line: "-MT" and the launcher's start state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

// The "-MT" value: found anywhere (case-sensitive), up to 15 characters after it read as a
// decimal integer (blanks and tabs skipped, optional sign, digits up to the first non-digit,
// no digits gives 0), kept in 16 bits as the field that holds it.
std::uint16_t parseMacroTiming(std::string_view commandLine);

// The arguments after the program name joined with blanks, as one command line.
std::string joinCommandLine(int argc, char** argv);

} // namespace tarv
