// The case rule of the system's own words (keywords, commands, keys of its files): ASCII letters
// only, the same whatever locale the toolkit has set for the process.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarv {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

} // namespace tarv
