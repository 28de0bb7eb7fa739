// Event texts as valid UTF-8 for the places that insist on it (the session bus, JSON): they
// are stored as typed, and a file from elsewhere may hold other bytes.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

// The text with every byte that does not belong to a well-formed UTF-8 sequence replaced by
// U+FFFD; valid text comes back as it is.
std::string validUtf8(std::string_view text);

} // namespace tarv
