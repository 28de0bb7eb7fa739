// The event file with a long event list: the whole file written as every change writes it, and
// read back as a start reads it.
#include "bench/support/bench_events.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tarv;

namespace {

std::string scratchDirectory() {
    char pattern[] = "/tmp/tarvex-event-file-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

void BM_EventFileSave(benchmark::State& state) {
    CBaseData data;
    bench::addManyEvents(data, static_cast<int>(state.range(0)));
    const std::string directory = scratchDirectory();
    EventFile file(data, directory);
    for (auto _ : state) {
        // Set before each save, so every iteration enters SaveAll with the data marked as changed.
        data.m_bModified = 1;
        if (!file.SaveAll())
            state.SkipWithError("the save failed");
    }
    state.counters["events"] = static_cast<double>(state.range(0));
    std::filesystem::remove_all(directory);
}
// The argument arrives as state.range(0), the number of events in the list.
BENCHMARK(BM_EventFileSave)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EventFileLoad(benchmark::State& state) {
    const std::string directory = scratchDirectory();
    {
        // The list that writes the file lives only in this block. The load below fills a separate
        // CBaseData, so the events it counts can only have come from the file. Writing happens
        // before the loop and is not timed.
        CBaseData written;
        bench::addManyEvents(written, static_cast<int>(state.range(0)));
        written.m_bModified = 1;
        if (!EventFile(written, directory).SaveAll()) {
            state.SkipWithError("the file could not be written");
            return;
        }
    }
    CBaseData data;
    EventFile file(data, directory);
    for (auto _ : state) {
        // The same data object is loaded again in each iteration, so the size check also proves
        // that a load replaces the list: one that appended would hold 20000 events after the
        // second pass, not 10000.
        if (!file.LoadAll() || data.m_events.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("the load failed");
    }
    state.counters["events"] = static_cast<double>(state.range(0));
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_EventFileLoad)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
