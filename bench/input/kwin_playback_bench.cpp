// Playback through KWin's fake input on a headless KWin: how closely injections keep to their
// scheduled times at speed 100, typing into a native terminal. Every figure is one repetition's;
// run with repetitions, the medians are the figures to read.
#include "bench/input/playback_figures.h"
#include "platform/core/poll_event_loop.h"
#include "platform/core/window_messages.h"
#include "platform/input/injecting_input_port.h"
#include "platform/input/kwin/kwin_fake_input.h"
#include "platform/shell/program_file.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/hooks/hook_context.h"
#include "recorder/tarvhook.h"
#include "tests/recorder/macro_store_support.h"
#include "tests/support/kwin_session.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarv {
namespace {

using bench::letterEvents;
using bench::msLateNow;
using bench::reportTimingErrors;

struct NotifyWindow : WindowHandler {
    bool ended = false;
    LResult handleMessage(Message message, WParam, LParam) override {
        if (message == WM_RECORDER_NOTIFY)
            ended = true;
        return 0;
    }
};

// One KWin, port and terminal for the whole run; fake input is granted to this program.
struct Bench {
    test::KWinSession session{test::KWinSessionOptions{{programFileOf(getpid())}, {}}};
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
        attachMessageLoop(&loop);
        Result<std::unique_ptr<InputInjector>> injector = kwin::openKWinFakeInput(loop);
        if (!injector)
            return false;
        port = std::make_unique<InjectingInputPort>(loop, clock, std::move(*injector));
        context = std::make_unique<rec::HookContext>(rec::HookPorts{clock, loop, boxes, *port});
        rec::installHookContext(context.get());
        // The keys go somewhere, as they would on a desktop: a terminal that echoes them.
        session.startClient("/usr/bin/weston-terminal", {"--shell=/bin/cat"});
        notifyWnd = registerWindow(notify);
        recorderClient = RECORDERLOGON(16, notifyWnd, 0);
        return recorderClient != 0;
    }
};

Bench* g_bench = nullptr;

// Never destroyed: the bench outlives the library's own teardown; its KWin ends at exit.
Bench* bench() {
    static Bench* instance = [] {
        auto* b = new Bench;
        if (!b->start()) {
            delete b;
            return static_cast<Bench*>(nullptr);
        }
        g_bench = b;
        std::atexit([] { g_bench->session.stop(); });
        return b;
    }();
    return instance;
}

// The delay between the tick an event was due at and the moment it was written to KWin, in ms.
void BM_KWinFakeInputTimingErrorSpeed100(benchmark::State& state) {
    Bench* b = bench();
    if (!b) {
        state.SkipWithError("no KWin with fake input for this program");
        return;
    }
    const std::uint16_t macro = test::storeEventMacro(b->recorderClient, letterEvents(1000, 3));
    std::vector<double> errors;
    b->port->setInjectionObserver(
        [&errors](const EventMsg& event) { errors.push_back(msLateNow(event.time)); });
    for (auto _ : state) {
        errors.clear();
        RecorderRequest request{};
        request.client = b->recorderClient;
        request.macro = macro;
        request.speed = 100;
        request.repeat = 1;
        request.notifyWnd = b->notifyWnd;
        request.notifyMsg = WM_RECORDER_NOTIFY;
        b->notify.ended = false;
        RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&request));
        while (!b->notify.ended)
            b->loop.processEvents(5);
    }
    b->port->setInjectionObserver(nullptr);
    if (!reportTimingErrors(state, errors, "nothing was played"))
        return;
    FREEMACRO(b->recorderClient, macro);
}
BENCHMARK(BM_KWinFakeInputTimingErrorSpeed100)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarv
