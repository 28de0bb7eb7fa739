#include "scheduler/engine/frequency.h"

namespace tarv {

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<int> frequencyCode(std::string_view name) {
    for (const auto& row : kFrequencyTable) {
        if (equalIgnoringCase(row.name, name))
            return row.code;
    }
    return std::nullopt;
}

std::optional<std::string_view> frequencyName(int code) {
    for (const auto& row : kFrequencyTable) {
        if (row.code == code)
            return row.name;
    }
    return std::nullopt;
}

} // namespace tarv
