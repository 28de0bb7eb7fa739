// The pooled allocator under churn, and a whole macro file written and read back.
#include "recorder/store/macro_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tarv;
using namespace tarv::rec;

namespace {

// The blocks come zero filled, and nothing here writes to them, so each run stores the same bytes.
constexpr std::uint16_t kFlags = MemFlags::Movable | MemFlags::ZeroInit;

// The size generator is seeded with 1 and carried on from iteration to iteration, so every run
// asks for the same sequence of sizes while successive iterations get different ones.
void BM_XGlobalChurn(benchmark::State& state) {
    XGlobalMemory memory;
    std::vector<XHandle> live;
    std::uint32_t size = 1;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            // Sizes stay within 1 to 4096, so a block of zero bytes is never asked for. From 1 the
            // first is 3751: 1103527590 % 4096 is 3750, plus 1. Unsigned overflow merely wraps.
            size = (size * 1103515245u + 12345u) % 4096 + 1;
            live.push_back(memory.alloc(kFlags, size));
        }
        // Free every other block first so that the heap must coalesce.
        for (std::size_t i = 0; i < live.size(); i += 2)
            memory.free(live[i]);
        // By now both neighbours in allocation order of each odd block are free, save for the
        // last, which has one.
        for (std::size_t i = 1; i < live.size(); i += 2)
            memory.free(live[i]);
        // The vector keeps its capacity, so from the second iteration on push_back no longer
        // allocates within the timed part.
        live.clear();
    }
    // One item is a block allocated and freed again, 256 to an iteration.
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_XGlobalChurn);

void BM_MacroFileRoundTrip(benchmark::State& state) {
    const auto macros = static_cast<int>(state.range(0));
    XGlobalMemory memory;
    MacroStore store(memory);
    const std::uint16_t client = store.logOn(16, 0);
    for (int i = 0; i < macros; ++i) {
        int slot = store.firstFreeSlot(client - 1);
        // Client numbers count from 1 and the store's tables from 0, hence client - 1. Filling the
        // slot before the next search lets that search move on. Each block is 2,008 bytes.
        store.setSlot(client - 1, slot, memory.alloc(kFlags, 8 + 10 * 200));
    }
    // The process id keeps benches running at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tarvex-bench-" + std::to_string(::getpid()) + ".tvm"))
            .string();
    // Loads go to a second client, so that the macros being saved stay as they were built.
    const std::uint16_t reader = store.logOn(16, 0);
    for (auto _ : state) {
        // The load runs only if the save succeeded, so it reads the file this iteration wrote.
        if (!saveMacroFile(store, client, path.c_str()) || !loadMacroFile(store, reader, path.c_str()))
            state.SkipWithError("save or load failed");
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_MacroFileRoundTrip)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

// Each direction alone: a save of the client's macros, and a load of that file into a client.
void macroFileOneWay(benchmark::State& state, bool load) {
    const auto macros = static_cast<int>(state.range(0));
    XGlobalMemory memory;
    MacroStore store(memory);
    const std::uint16_t client = store.logOn(16, 0);
    for (int i = 0; i < macros; ++i) {
        int slot = store.firstFreeSlot(client - 1);
        store.setSlot(client - 1, slot, memory.alloc(kFlags, 8 + 10 * 200));
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tarvex-bench-" + std::to_string(::getpid()) + ".tvm"))
            .string();
    const std::uint16_t reader = store.logOn(16, 0);
    // This save is untimed. It gives the load its file, and means that a timed save finds one
    // already at the path.
    if (!saveMacroFile(store, client, path.c_str())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        if (load ? !loadMacroFile(store, reader, path.c_str()) : !saveMacroFile(store, client, path.c_str()))
            state.SkipWithError("save or load failed");
    }
    state.counters["macros"] = macros;
    std::remove(path.c_str());
}
void BM_MacroFileSave(benchmark::State& state) {
    macroFileOneWay(state, false);
}
BENCHMARK(BM_MacroFileSave)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_MacroFileLoad(benchmark::State& state) {
    macroFileOneWay(state, true);
}
BENCHMARK(BM_MacroFileLoad)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
