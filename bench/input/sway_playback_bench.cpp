// Playback through sway's virtual keyboard on a headless sway: how closely keys keep to their
// scheduled times at speed 100, measured where they arrive (a native client's receive time
// against the time each event carried), and how fast a speed-0 playback arrives whole, beside
// wtype typing into the same client. Every figure is one repetition's; run with repetitions,
// the medians are the figures to read.
#include "bench/input/playback_figures.h"
#include "platform/core/files.h"
#include "platform/core/poll_event_loop.h"
#include "platform/core/window_messages.h"
#include "platform/input/injecting_input_port.h"
#include "platform/input/wayland/wlroots_injector.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/hooks/hook_context.h"
#include "recorder/tarvhook.h"
#include "tests/recorder/macro_store_support.h"
#include "tests/support/shell_command.h"
#include "tests/support/sway_session.h"
#include "tests/support/wait_for.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace tarv {
namespace {

using bench::letterEvents;
using bench::msLate;
using bench::reportTimingErrors;

// Receives the recorder's notification that a playback is over. play() clears the flag before it
// starts one and turns the loop until the flag is set again.
struct NotifyWindow : WindowHandler {
    bool ended = false;
    LResult handleMessage(Message message, WParam, LParam) override {
        if (message == WM_RECORDER_NOTIFY)
            ended = true;
        return 0;
    }
};

// One key line of the client's log: the time the event carried and when it arrived.
struct Arrival {
    // Milliseconds in 32 bits, so the value wraps after about 49.7 days; msLate subtracts modulo
    // 2^32 and copes with that.
    std::uint32_t eventMs = 0;
    long long receivedNs = 0;
};

// Parses the whole log afresh on each call and keeps its order, so an index into an earlier result
// still names the same arrival later. An unreadable log gives an empty list.
std::vector<Arrival> arrivals(const std::string& log) {
    std::vector<Arrival> found;
    Result<std::string> text = files::readFile(log, 256u << 20);
    if (!text)
        return found;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, key, state;
        Arrival arrival;
        // All five fields must parse and the first must be "key"; other lines, such as those about
        // focus, are skipped.
        if (fields >> word >> key >> state >> arrival.eventMs >> arrival.receivedNs && word == "key")
            found.push_back(arrival);
    }
    return found;
}

// One sway, port and client for the whole run.
struct Bench {
    // Members are destroyed in reverse order when a failed start() deletes the bench: the context
    // goes before the port, the port before the loop, and the session last.
    test::SwaySession session;
    std::string log;
    pid_t client = 0;
    SystemClock clock;
    PollEventLoop loop;
    ui::ScriptedUi boxes;
    std::unique_ptr<InputPortBase> port;
    std::unique_ptr<rec::HookContext> context;
    NotifyWindow notify;
    Hwnd notifyWnd = 0;
    std::uint16_t recorderClient = 0;

    bool start() {
        if (!session.ready())
            return false;
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tarvex-sway-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        log = std::string(pattern) + "/client.log";
        client = session.startClient(TARVEX_WAYLAND_TEXT_CLIENT, {log, "bench"});
        // Keys go to the focused surface, so nothing may be played until the client has logged its
        // focus.
        if (!test::waitFor([&] {
                return files::readFile(log).ok() && files::readFile(log)->find("focus") != std::string::npos;
            }))
            return false;
        attachMessageLoop(&loop);
        Result<std::unique_ptr<InputInjector>> injector = wl::openWlrootsInjector(loop);
        if (!injector)
            return false;
        port = std::make_unique<InjectingInputPort>(loop, clock, std::move(*injector));
        context = std::make_unique<rec::HookContext>(rec::HookPorts{clock, loop, boxes, *port});
        rec::installHookContext(context.get());
        notifyWnd = registerWindow(notify);
        recorderClient = RECORDERLOGON(16, notifyWnd, 0);
        return recorderClient != 0;
    }

    std::size_t keysLogged() { return arrivals(log).size(); }

    void play(std::uint16_t macro, std::uint16_t speed) {
        RecorderRequest request{};
        request.client = recorderClient;
        request.macro = macro;
        request.speed = speed;
        request.repeat = 1;
        request.notifyWnd = notifyWnd;
        request.notifyMsg = WM_RECORDER_NOTIFY;
        // Cleared before the request: a flag left set by the previous play would end the wait
        // below at once.
        notify.ended = false;
        RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&request));
        // The end of the loop means that the recorder is done, not that the client has logged
        // every key; callers wait for the log themselves.
        while (!notify.ended)
            loop.processEvents(5);
    }
};

Bench* g_bench = nullptr;

Bench* bench() {
    // Runs once for both benchmarks and all repetitions. A failed start is remembered as null, so
    // later calls skip at once instead of trying again.
    static Bench* instance = [] {
        auto* b = new Bench;
        if (!b->start()) {
            delete b;
            return static_cast<Bench*>(nullptr);
        }
        g_bench = b;
        // atexit takes a plain function pointer, so the lambda can't capture and reaches the bench
        // through g_bench. The session is stopped before the log's directory is removed.
        std::atexit([] {
            g_bench->session.stop();
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(g_bench->log).parent_path(), ignored);
        });
        return b;
    }();
    return instance;
}

// Arrival minus the tick the event was due at (the time it carries), in ms.
void BM_SwayVirtualKeyboardTimingErrorSpeed100(benchmark::State& state) {
    Bench* b = bench();
    if (!b) {
        state.SkipWithError("no headless sway with a virtual keyboard");
        return;
    }
    // 500 letters, due at 0, 3, 6 and so on up to 2997 ms, so a run lasts about three seconds.
    const std::uint16_t macro = test::storeEventMacro(b->recorderClient, letterEvents(1000, 3));
    std::vector<double> errors;
    for (auto _ : state) {
        // The log grows across runs; this count is the index of the first arrival that belongs to
        // this one.
        const std::size_t before = b->keysLogged();
        b->play(macro, 100);
        test::waitFor([&] { return b->keysLogged() >= before + 1000; });
        std::vector<Arrival> got = arrivals(b->log);
        errors.clear();
        // Nanoseconds become microseconds for msLate: received at 5,003,250,000 ns with a due tick
        // of 5000 gives 3 + 0.25 = 3.25 ms.
        for (std::size_t i = before; i < got.size(); ++i)
            errors.push_back(msLate(static_cast<std::int64_t>(got[i].receivedNs / 1000), got[i].eventMs));
    }
    if (!reportTimingErrors(state, errors, "nothing arrived"))
        return;
    FREEMACRO(b->recorderClient, macro);
}
BENCHMARK(BM_SwayVirtualKeyboardTimingErrorSpeed100)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A speed-0 playback of 20,000 key events; the rate is the client's, first arrival to last.
// wtype types 200 random lower-case letters into the same client, a press and a release each.
void BM_SwaySpeed0BesideWtype(benchmark::State& state) {
    Bench* b = bench();
    if (!b) {
        state.SkipWithError("no headless sway with a virtual keyboard");
        return;
    }
    constexpr int kEvents = 20000;
    const std::uint16_t macro = test::storeEventMacro(b->recorderClient, letterEvents(kEvents, 0));
    double ours = 0, peer = 0, arrived = 0, alive = 0;
    for (auto _ : state) {
        std::size_t before = b->keysLogged();
        b->play(macro, 0);
        test::waitFor([&] { return b->keysLogged() >= before + kEvents; }, std::chrono::seconds(30));
        std::vector<Arrival> got = arrivals(b->log);
        arrived = static_cast<double>(got.size() - before);
        // n arrivals span n - 1 gaps, so 20,000 of them over 2 s give 19,999 / 2 = 9999.5 events
        // per second. With fewer than two there is no span, and the rate stays 0.
        if (got.size() >= before + 2)
            ours = static_cast<double>(got.size() - before - 1) * 1e9 /
                   static_cast<double>(got.back().receivedNs - got[before].receivedNs);
        // Signal 0 delivers nothing and only checks that the process exists; its window must still
        // be there too.
        alive = kill(b->client, 0) == 0 && b->session.windowsWithAppId("bench") == 1 ? 1 : 0;

        // The fixed seed gives every repetition the same letters.
        std::mt19937 random(7);
        std::string letters;
        for (int i = 0; i < 200; ++i)
            letters += static_cast<char>('a' + random() % 26);
        before = got.size();
        test::run("wtype " + letters);
        // 200 letters make 400 events, a press and a release each.
        test::waitFor([&] { return b->keysLogged() >= before + 400; });
        got = arrivals(b->log);
        if (got.size() >= before + 2)
            peer = static_cast<double>(got.size() - before - 1) * 1e9 /
                   static_cast<double>(got.back().receivedNs - got[before].receivedNs);
    }
    state.counters["ours_events_per_s"] = ours;
    state.counters["arrived"] = arrived;
    state.counters["client_alive"] = alive;
    state.counters["wtype_events_per_s"] = peer;
    // Without a wtype rate the ratio is reported as 0, which avoids a division by zero.
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    FREEMACRO(b->recorderClient, macro);
}
BENCHMARK(BM_SwaySpeed0BesideWtype)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarv
