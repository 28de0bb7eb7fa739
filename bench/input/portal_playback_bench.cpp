// Playback through the desktop portal's RemoteDesktop session on a headless mutter: how closely
// injections keep to their scheduled times at speed 100, typing into a native client. Each event
// counts once the portal has answered it, as the port waits for every answer. Every figure is one
// repetition's; run with repetitions, the medians are the figures to read.
#include "bench/input/playback_figures.h"
#include "platform/core/poll_event_loop.h"
#include "platform/core/window_messages.h"
#include "platform/input/injecting_input_port.h"
#include "platform/input/portal/portal_injector.h"
#include "platform/input/portal/seat_keymap.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/hooks/hook_context.h"
#include "recorder/tarvhook.h"
#include "tests/recorder/macro_store_support.h"
#include "tests/support/gnome_session.h"
#include "tests/support/wait_for.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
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

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One mutter, portal session and client for the whole run; the consent is given at the first play.
struct Bench {
    test::GnomeSession session{test::GnomeCompositor::Mutter};
    std::string log = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                      "/tarvex-portal-bench-" + std::to_string(getpid()) + ".log";
    SystemClock clock;
    PollEventLoop loop;
    ui::ScriptedUi boxes;
    std::unique_ptr<InputPortBase> port;
    std::unique_ptr<rec::HookContext> context;
    NotifyWindow notify;
    Hwnd notifyWnd = 0;
    std::uint16_t recorderClient = 0;

    void play(std::uint16_t macro) {
        RecorderRequest request{};
        request.client = recorderClient;
        request.macro = macro;
        request.speed = 100;
        request.repeat = 1;
        request.notifyWnd = notifyWnd;
        request.notifyMsg = WM_RECORDER_NOTIFY;
        notify.ended = false;
        RECORDER(REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(&request));
        while (!notify.ended)
            loop.processEvents(5);
    }

    bool start() {
        if (!session.ready())
            return false;
        attachMessageLoop(&loop);
        std::remove(log.c_str());
        if (session.startClient(TARVEX_WAYLAND_TEXT_CLIENT, {log, "tarvex-bench"}) <= 0 ||
            !test::waitFor([&] { return readText(log).find("focus") != std::string::npos; }))
            return false;
        portal::PortalSettings settings;
        if (auto keymap = portal::userKeymap())
            settings.keymap = std::move(*keymap);
        auto injector = portal::openPortalInjector(std::move(settings));
        if (!injector)
            return false;
        port = std::make_unique<InjectingInputPort>(loop, clock, std::move(*injector));
        context = std::make_unique<rec::HookContext>(rec::HookPorts{clock, loop, boxes, *port});
        rec::installHookContext(context.get());
        notifyWnd = registerWindow(notify);
        recorderClient = RECORDERLOGON(16, notifyWnd, 0);
        if (recorderClient == 0)
            return false;
        // The first play asks the user: answered as the tests answer it, outside the measured runs.
        std::thread user([&] {
            if (test::waitFor([&] { return readText(log).find("unfocus") != std::string::npos; }))
                session.answerConsentDialog();
        });
        const std::uint16_t warmUp = test::storeEventMacro(recorderClient, letterEvents(2, 1));
        play(warmUp);
        user.join();
        FREEMACRO(recorderClient, warmUp);
        return test::waitFor([&] { return readText(log).find("key ") != std::string::npos; });
    }
};

Bench* g_bench = nullptr;

// Never destroyed: the bench outlives the library's own teardown; its desktop ends at exit.
Bench* bench() {
    static Bench* instance = [] {
        auto* b = new Bench;
        if (!b->start()) {
            delete b;
            return static_cast<Bench*>(nullptr);
        }
        g_bench = b;
        std::atexit([] {
            std::remove(g_bench->log.c_str());
            g_bench->session.stop();
        });
        return b;
    }();
    return instance;
}

// The delay between the tick an event was due at and the portal's answer to it, in ms.
void BM_PortalTimingErrorSpeed100(benchmark::State& state) {
    Bench* b = bench();
    if (!b) {
        state.SkipWithError("no headless mutter with the RemoteDesktop portal");
        return;
    }
    const std::uint16_t macro = test::storeEventMacro(b->recorderClient, letterEvents(1000, 3));
    std::vector<double> errors;
    b->port->setInjectionObserver(
        [&errors](const EventMsg& event) { errors.push_back(msLateNow(event.time)); });
    for (auto _ : state) {
        errors.clear();
        b->play(macro);
    }
    b->port->setInjectionObserver(nullptr);
    if (!reportTimingErrors(state, errors, "nothing was played"))
        return;
    FREEMACRO(b->recorderClient, macro);
}
BENCHMARK(BM_PortalTimingErrorSpeed100)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarv
