// One due minute with 200 runs of a real command, with the run history on and off: how long the
// due check holds the loop's thread, and when the last start and the last end are in.
#include "platform/core/clock.h"
#include "platform/core/poll_event_loop.h"
#include "platform/shell/headless/headless_shell.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_actions.h"
#include "scheduler/engine/run_reports.h"
#include "scheduler/history/history_store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tarv;

namespace {

using Steady = std::chrono::steady_clock;

class NoPlayer final : public EventMacroPlayer {
  public:
    void playEventMacro(const EventMacroPlay&) override {}
};

// The shell of a desktop without X, counting what comes back.
class CountingShell final : public Shell {
  public:
    explicit CountingShell(EventLoop& loop) : m_shell(loop) {}
    std::uint32_t startCommand(const std::string& commandLine, const std::string& workingDirectory,
                               ProcessId* started) override {
        return m_shell.startCommand(commandLine, workingDirectory, started);
    }
    void startFollowed(const FollowedStart& request, StartReported started, ProgramEnded ended) override {
        m_shell.startFollowed(
            request,
            [this, started = std::move(started)](const StartReport& report) {
                started(report);
                ++m_started;
                m_lastStart = Steady::now();
            },
            [this, ended = std::move(ended)](const ProgramEnd& end) {
                ended(end);
                ++m_ended;
                m_lastEnd = Steady::now();
            });
    }
    std::vector<TopLevelWindow> topLevelWindows() override { return {}; }
    void bringForward(ShellWindow, Activated done) override { done(false); }
    ShellWindow activeWindow() override { return 0; }
    std::optional<ScreenPoint> clientOrigin(ShellWindow) override { return std::nullopt; }
    bool endSession(SessionEnd) override { return false; }

    HeadlessShell m_shell;
    int m_started = 0;
    int m_ended = 0;
    Steady::time_point m_lastStart;
    Steady::time_point m_lastEnd;
};

double msBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_DueMinuteRuns(benchmark::State& state) {
    const auto runs = static_cast<int>(state.range(0));
    const bool history = state.range(1) != 0;
    std::string directory = (std::filesystem::temp_directory_path() / "tarvex-due-minute-XXXXXX").string();
    if (!mkdtemp(directory.data())) {
        state.SkipWithError("no scratch directory");
        return;
    }
    {
        PollEventLoop loop;
        SystemClock clock;
        CountingShell shell(loop);
        NoPlayer player;
        CBaseData data;
        for (int i = 0; i < runs; ++i) {
            auto event = std::make_unique<CEvent>();
            event->m_strTitle = "run " + std::to_string(i);
            event->m_strCommand = "true";
            data.addEvent(std::move(event));
        }
        std::unique_ptr<HistoryStore> store;
        if (history) {
            Result<std::unique_ptr<HistoryStore>> opened =
                HistoryStore::open(directory + "/tarvex-history.db");
            if (!opened) {
                state.SkipWithError(opened.error().message.c_str());
                return;
            }
            store = std::move(opened).value();
        }
        RunReports reports(store.get(), nullptr, {});
        EventActions actions(data, clock, shell, player);
        actions.setLogPath(directory + "/tarvex.log");
        actions.setOutputDirectory(directory + "/run-output");
        actions.setReports(&reports);
        double handOver = 0, allStarted = 0, allEnded = 0;
        for (auto _ : state) {
            shell.m_started = shell.m_ended = 0;
            const Steady::time_point begin = Steady::now();
            actions.beginRuns();
            for (std::size_t i = 0; i < data.m_events.size(); ++i)
                actions.runEvent(*data.m_events[i]);
            actions.endRuns();
            const Steady::time_point handed = Steady::now();
            while (shell.m_started < runs || shell.m_ended < runs)
                loop.processEvents(100);
            handOver = msBetween(begin, handed);
            allStarted = msBetween(begin, shell.m_lastStart);
            allEnded = msBetween(begin, shell.m_lastEnd);
            state.SetIterationTime(allStarted / 1000);
        }
        state.counters["due_check_ms"] = handOver;
        state.counters["all_started_ms"] = allStarted;
        state.counters["all_ended_ms"] = allEnded;
    }
    std::filesystem::remove_all(directory);
}

} // namespace

// Arguments: runs in the minute, history on (1) or off (0).
BENCHMARK(BM_DueMinuteRuns)
    ->Args({200, 1})
    ->Args({200, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
