// Playback and recording on a throwaway Xvfb display: how closely injections keep to their
// scheduled times at speed 100, how fast speed 0 types into a focused client beside xdotool, and
// what a recording keeps of input injected at the full rate of XTEST. Every figure is one
// repetition's; run with repetitions, the medians are the figures to read.
#include "bench/input/playback_figures.h"
#include "platform/core/poll_event_loop.h"
#include "platform/core/window_messages.h"
#include "platform/input/x11/x11_input_port.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/hooks/hook_context.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"
#include "recorder/tarvhook.h"
#include "tests/recorder/macro_store_support.h"
#include "tests/support/x_session.h"
#include "tests/support/x_text_client.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarv {
namespace {

using bench::letterEvents;
using bench::msLateNow;
using bench::reportTimingErrors;

using SteadyClock = std::chrono::steady_clock;

struct NotifyWindow : WindowHandler {
    bool ended = false;
    LResult status = 0;
    LResult handleMessage(Message message, WParam, LParam lParam) override {
        if (message == WM_RECORDER_NOTIFY) {
            ended = true;
            status = lParam;
        }
        return 0;
    }
};

// One display, port and client for the whole run.
struct Bench {
    test::XSession display{test::WindowManager::Absent};
    SystemClock clock;
    PollEventLoop loop;
    ui::ScriptedUi boxes;
    std::unique_ptr<InputPortBase> port;
    std::unique_ptr<rec::HookContext> context;
    std::unique_ptr<test::TextClient> client;
    NotifyWindow notify;
    Hwnd notifyWnd = 0;
    std::uint16_t recorderClient = 0;
    pid_t server = 0;

    pid_t serverProcess() const {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin";
        for (std::size_t at = 0; at <= dirs.size();) {
            std::size_t end = std::min(dirs.find(':', at), dirs.size());
            std::error_code error;
            auto program = std::filesystem::canonical(dirs.substr(at, end - at) + "/Xvfb", error);
            if (!error) {
                std::vector<pid_t> found = display.processesOf(program.string());
                return found.empty() ? 0 : found.front();
            }
            at = end + 1;
        }
        return 0;
    }

    bool start() {
        if (!display.ready() || !display.setLayout("us"))
            return false;
        attachMessageLoop(&loop);
        port = x11::openX11InputPort(loop, clock, display.display().c_str());
        if (!port)
            return false;
        context = std::make_unique<rec::HookContext>(rec::HookPorts{clock, loop, boxes, *port});
        rec::installHookContext(context.get());
        // Watched by the loop, so that waiting for what the client receives sleeps in the loop
        // instead of asking the connection over and over: system calls counted over a run are
        // then the playback's own.
        client = std::make_unique<test::TextClient>(display.display(), &loop);
        server = serverProcess();
        notifyWnd = registerWindow(notify);
        recorderClient = RECORDERLOGON(16, notifyWnd, 0);
        return client->ok() && recorderClient != 0;
    }

    std::uint16_t storeMacro(const std::vector<MacroRecord>& records) {
        return test::storeEventMacro(recorderClient, records);
    }

    void play(std::uint16_t macro, std::uint16_t speed) {
        RecorderRequest request{};
        request.client = recorderClient;
        request.macro = macro;
        request.speed = speed;
        request.repeat = 1;
        request.notifyWnd = notifyWnd;
        request.notifyMsg = WM_RECORDER_NOTIFY;
        notify.ended = false;
        RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&request));
    }
};

Bench* g_bench = nullptr;

// The bench outlives the library's own teardown, so it is never destroyed; only its display
// server is ended at exit, or every run would leave an Xvfb behind.
Bench& bench() {
    static Bench* instance = [] {
        auto* b = new Bench;
        if (!b->start()) {
            delete b;
            return static_cast<Bench*>(nullptr);
        }
        g_bench = b;
        std::atexit([] { g_bench->display.stop(); });
        return b;
    }();
    return *instance;
}

// The time a process has spent on a CPU, all its threads, as the scheduler counts it.
std::chrono::nanoseconds cpuTime(pid_t pid) {
    std::chrono::nanoseconds total{0};
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        long long onCpu = 0;
        if (stat >> onCpu)
            total += std::chrono::nanoseconds(onCpu);
    }
    return total;
}

// The delay between the tick an event was due at and the moment it was injected, in ms.
void BM_PlaybackTimingErrorSpeed100(benchmark::State& state) {
    Bench& b = bench();
    const std::uint16_t macro = b.storeMacro(letterEvents(1000, 3));
    std::vector<double> errors;
    b.port->setInjectionObserver(
        [&errors](const EventMsg& event) { errors.push_back(msLateNow(event.time)); });
    for (auto _ : state) {
        errors.clear();
        b.play(macro, 100);
        while (!b.notify.ended) {
            b.loop.processEvents(5);
            b.client->process();
        }
    }
    b.port->setInjectionObserver(nullptr);
    if (!reportTimingErrors(state, errors, "nothing was played"))
        return;
    FREEMACRO(b.recorderClient, macro);
}
BENCHMARK(BM_PlaybackTimingErrorSpeed100)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Typing the same letters at speed 0, with xdotool, and straight through XTEST, each until the
// client has them all; one of each per repetition, so that all meet the same state of the
// machine. The last is the display's own ceiling: a connection of its own sends the keys in
// batches of the playback's size, one flush each, while the port's RECORD stream and the client
// are read as during the playback. The share of our run that the display server and this
// process spent on a CPU tells which of them set the pace.
void BM_ThroughputSpeed0BesideXdotool(benchmark::State& state) {
    Bench& b = bench();
    // As many keys as a macro holds, give or take: a longer run is steadier.
    constexpr int kKeys = 3000;
    const std::uint16_t macro = b.storeMacro(letterEvents(2 * kKeys, 0));
    std::string text;
    for (int i = 0; i < kKeys; ++i)
        text += static_cast<char>('a' + i % 26);
    Display* raw = XOpenDisplay(b.display.display().c_str());
    if (!raw) {
        state.SkipWithError("no connection for the raw keys");
        return;
    }
    std::vector<KeyCode> letters;
    for (KeySym letter = XK_a; letter <= XK_z; ++letter)
        letters.push_back(XKeysymToKeycode(raw, letter));
    double oursSeconds = 0;
    double xdotoolSeconds = 0;
    double rawSeconds = 0;
    double serverBusy = 0;
    double oursBusy = 0;
    const pid_t self = getpid();
    for (auto _ : state) {
        b.client->focus();
        b.client->clear();
        b.client->process();
        const std::chrono::nanoseconds serverBefore = cpuTime(b.server), selfBefore = cpuTime(self);
        auto start = SteadyClock::now();
        b.play(macro, 0);
        const auto given = start + std::chrono::seconds(30);
        while (b.client->keyPresses() < kKeys && SteadyClock::now() < given)
            b.loop.processEvents(5);
        const auto took = SteadyClock::now() - start;
        if (b.client->text() != text) {
            state.SkipWithError("the playback did not type the text");
            break;
        }
        oursSeconds = std::chrono::duration<double>(took).count();
        serverBusy = static_cast<double>((cpuTime(b.server) - serverBefore).count()) /
                     static_cast<double>(std::chrono::nanoseconds(took).count());
        oursBusy = static_cast<double>((cpuTime(self) - selfBefore).count()) /
                   static_cast<double>(std::chrono::nanoseconds(took).count());
        while (!b.notify.ended)
            b.loop.processEvents(5);

        b.client->clear();
        std::string command = "DISPLAY=" + b.display.display() + " xdotool type --delay 0 '" + text + "'";
        start = SteadyClock::now();
        int status = std::system(command.c_str());
        while (status == 0 && b.client->keyPresses() < kKeys)
            b.client->process();
        xdotoolSeconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        if (status != 0 || b.client->text() != text) {
            state.SkipWithError("xdotool did not type the text");
            break;
        }

        b.client->clear();
        start = SteadyClock::now();
        for (int i = 0; i < 2 * kKeys;) {
            for (int inBatch = 0; inBatch < 256 && i < 2 * kKeys; ++inBatch, ++i)
                XTestFakeKeyEvent(raw, letters[static_cast<std::size_t>(i / 2) % letters.size()], i % 2 == 0,
                                  0);
            XFlush(raw);
            b.loop.processEvents(0);
        }
        const auto rawGiven = start + std::chrono::seconds(30);
        while (b.client->keyPresses() < kKeys && SteadyClock::now() < rawGiven)
            b.loop.processEvents(5);
        rawSeconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        if (b.client->text() != text) {
            state.SkipWithError("the raw keys did not type the text");
            break;
        }
    }
    XCloseDisplay(raw);
    // A key is two events, its press and its release.
    state.counters["ours_events_per_s"] = 2 * kKeys / oursSeconds;
    state.counters["xdotool_events_per_s"] = 2 * kKeys / xdotoolSeconds;
    state.counters["ratio"] = xdotoolSeconds / oursSeconds;
    state.counters["raw_xtest_events_per_s"] = 2 * kKeys / rawSeconds;
    state.counters["server_busy"] = b.server ? serverBusy : std::nan("");
    state.counters["ours_busy"] = oursBusy;
    FREEMACRO(b.recorderClient, macro);
}
BENCHMARK(BM_ThroughputSpeed0BesideXdotool)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A typist on a connection of its own injects key taps as fast as XTEST takes them while the
// library records; Ctrl+Break ends a recording that did not fill up. Counts the letters'
// presses and releases the macro kept against those injected.
void BM_RecordingAtFullXtestRate(benchmark::State& state) {
    constexpr int typistBatch = 100;
    Bench& b = bench();
    const int events = static_cast<int>(state.range(0));
    Display* typist = XOpenDisplay(b.display.display().c_str());
    if (!typist) {
        state.SkipWithError("no typist connection");
        return;
    }
    std::vector<KeyCode> letters;
    for (KeySym letter = XK_a; letter <= XK_z; ++letter)
        letters.push_back(XKeysymToKeycode(typist, letter));
    double injectedPerSecond = 0;
    double deliveredPerSecond = 0;
    std::size_t kept = 0;
    LResult status = 0;
    for (auto _ : state) {
        b.client->focus();
        b.client->clear();
        RecorderRequest request{};
        request.client = b.recorderClient;
        request.recordFlags = 1;
        request.notifyWnd = b.notifyWnd;
        request.notifyMsg = WM_RECORDER_NOTIFY;
        b.notify.ended = false;
        if (RECORDER(REC_RECORD, 0, reinterpret_cast<std::uintptr_t>(&request)) != RS_OK) {
            state.SkipWithError("the recording did not start");
            break;
        }
        // A hook after the recording's own counts what reaches the recording, and passes it on.
        int seen = 0;
        HookHandle counter = 0;
        counter = b.port->installJournalRecordHook([&](int code, WParam wParam, EventMsg* event) {
            if (code == HC_ACTION && event && (event->message == WM_KEYDOWN || event->message == WM_KEYUP))
                ++seen;
            return b.port->callNextHook(counter, code, wParam, reinterpret_cast<LParam>(event));
        });
        const auto start = SteadyClock::now();
        // A round trip every so often, and the loop's turn after it: the recording and the
        // client read what the server sent meanwhile, as they would beside a real typist. Left
        // unread, their sockets fill after some 290 events and the server passes on no more of
        // the burst: the run would count that, not what the recording keeps.
        for (int i = 0; i < events; ++i) {
            const KeyCode key = letters[static_cast<std::size_t>(i / 2) % letters.size()];
            XTestFakeKeyEvent(typist, key, i % 2 == 0, 0);
            if ((i + 1) % typistBatch == 0) {
                XSync(typist, False);
                b.loop.processEvents(0);
            }
        }
        XSync(typist, False);
        injectedPerSecond = events / std::chrono::duration<double>(SteadyClock::now() - start).count();
        const auto drained = SteadyClock::now() + std::chrono::seconds(30);
        while (seen < events && SteadyClock::now() < drained) {
            b.loop.processEvents(5);
            b.client->process();
        }
        deliveredPerSecond = seen / std::chrono::duration<double>(SteadyClock::now() - start).count();
        b.port->removeHook(counter);
        if (!b.notify.ended) {
            const KeyCode control = XKeysymToKeycode(typist, XK_Control_L);
            const KeyCode pause = XKeysymToKeycode(typist, XK_Pause);
            for (auto [key, press] :
                 {std::pair{control, true}, {pause, true}, {pause, false}, {control, false}})
                XTestFakeKeyEvent(typist, key, press, 0);
            XFlush(typist);
        }
        const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
        while (!b.notify.ended && SteadyClock::now() < deadline) {
            b.loop.processEvents(5);
            b.client->process();
        }
        status = b.notify.status;
        kept = 0;
        if (request.macro != 0) {
            for (const MacroRecord& record : test::storedEventRecords(b.recorderClient, request.macro)) {
                const auto vk = static_cast<std::uint8_t>(record.paramL & 0xFF);
                if ((record.message == WM_KEYDOWN || record.message == WM_KEYUP) && vk >= 'A' && vk <= 'Z')
                    ++kept;
            }
            FREEMACRO(b.recorderClient, request.macro);
        }
    }
    XCloseDisplay(typist);
    state.counters["injected_events_per_s"] = injectedPerSecond;
    state.counters["delivered_events_per_s"] = deliveredPerSecond;
    state.counters["recorded"] = static_cast<double>(kept);
    state.counters["lost"] = static_cast<double>(events) - static_cast<double>(kept);
    state.counters["status"] = static_cast<double>(status);
}
// Within the recording's capacity of 6,549 records, and past it.
BENCHMARK(BM_RecordingAtFullXtestRate)
    ->Arg(6000)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarv
