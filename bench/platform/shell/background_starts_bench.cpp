// 200 due commands in one minute: how long the event loop's thread is held up when each start
// is made on it, and when the starts are handed to the background starter. The process carries
// resident memory like the scheduler's (the second argument, in MiB), since a fork copies the
// page tables of all of it.
#include "platform/core/poll_event_loop.h"
#include "platform/shell/background_starts.h"
#include "platform/shell/command_start.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

using namespace tarv;

namespace {

std::vector<char> residentBallast(std::size_t mebibytes) {
    std::vector<char> ballast(mebibytes << 20);
    for (std::size_t i = 0; i < ballast.size(); i += 4096)
        ballast[i] = 1;
    return ballast;
}

void StartsOnTheLoopThread(benchmark::State& state) {
    const auto starts = static_cast<int>(state.range(0));
    const std::vector<char> ballast = residentBallast(static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        for (int i = 0; i < starts; ++i)
            benchmark::DoNotOptimize(startShellCommand("true", ""));
    }
}

void StartsInTheBackground(benchmark::State& state) {
    const auto starts = static_cast<int>(state.range(0));
    const std::vector<char> ballast = residentBallast(static_cast<std::size_t>(state.range(1)));
    PollEventLoop loop;
    BackgroundStarts starter(loop);
    for (auto _ : state) {
        int done = 0;
        for (int i = 0; i < starts; ++i)
            starter.start("true", "", [&](std::uint32_t, ProcessId) { ++done; });
        // Only the hand-over is the loop thread's; the starts themselves are waited for untimed.
        state.PauseTiming();
        while (done < starts)
            loop.processEvents(50);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(StartsOnTheLoopThread)
    ->Args({200, 0})
    ->Args({200, 80})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(StartsInTheBackground)
    ->Args({200, 0})
    ->Args({200, 80})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
