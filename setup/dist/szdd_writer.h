// Writes files in the MS-DOS COMPRESS (SZDD) format, for the distribution's shared libraries:
// the format the installer expands when it puts them into the system directory.
#pragma once

#include <string>
#include <string_view>

namespace tarv::setup {

// The whole SZDD file for the bytes: header, then LZSS with a 4,096-byte window.
// missingChar is the header's record of the name's last character (0: none).
std::string compressSzdd(std::string_view bytes, char missingChar = 0);

} // namespace tarv::setup
