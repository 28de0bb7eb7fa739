// What the playback benchmarks share: the macro they play and how they read their figures.
#pragma once

#include "platform/input/input_messages.h"
#include "recorder/store/macro_block.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// How late something happened at atUs on the steady clock, in ms, after the tick it was due at:
// the tick is the steady clock in ms, cut to 32 bits.
inline double msLate(std::int64_t atUs, std::uint32_t dueTick) {
    const auto whole = static_cast<std::int32_t>(static_cast<std::uint32_t>(atUs / 1000) - dueTick);
    return static_cast<double>(whole) + static_cast<double>(atUs % 1000) / 1000.0;
}

inline double msLateNow(std::uint32_t dueTick) {
    using namespace std::chrono;
    return msLate(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(), dueTick);
}

// A timing run's figures; false, with the run marked so, when nothing was measured.
inline bool reportTimingErrors(benchmark::State& state, const std::vector<double>& errors, const char* none) {
    if (errors.empty()) {
        state.SkipWithError(none);
        return false;
    }
    state.counters["events"] = static_cast<double>(errors.size());
    state.counters["median_ms"] = percentile(errors, 0.5);
    state.counters["p99_ms"] = percentile(errors, 0.99);
    state.counters["max_ms"] = percentile(errors, 1.0);
    return true;
}

} // namespace tarv::bench
