// What the playback benchmarks share: the macro they play and how they read their figures.
#pragma once

#include "platform/input/input_messages.h"
#include "recorder/store/macro_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarv::bench {

// Key presses and releases of letters, one event every intervalMs.
inline std::vector<MacroRecord> letterEvents(int events, std::uint32_t intervalMs) {
    std::vector<MacroRecord> records;
    for (int i = 0; i < events; ++i) {
        auto vk = static_cast<std::uint16_t>('A' + (i / 2) % 26);
        records.push_back(
            MacroRecord{i % 2 ? WM_KEYUP : WM_KEYDOWN, vk, 1, static_cast<std::uint32_t>(i) * intervalMs});
    }
    return records;
}

// The value at fraction p of the sorted values, nearest rank.
inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

} // namespace tarv::bench
