/*
 * Searches the frequency table in either direction: "weekly" gives 6 and -1 gives "Once". An
 * unknown name gives nothing, which BuildPattern turns into Once.
 */
#include "scheduler/engine/frequency.h"

#include "platform/core/ascii.h"

namespace tarv {

std::optional<int> frequencyCode(std::string_view name) {
    for (const auto& row : kFrequencyTable) {
        if (equalsIgnoringCase(row.name, name))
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
