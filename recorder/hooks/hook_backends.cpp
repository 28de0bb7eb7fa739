// The one place that chooses the library's own backends. Any program may load the library: in
// a Qt application its hooks run on Qt's loop and its boxes are Qt's, and the session gives the
// input: the X display named by DISPLAY, or in a Wayland session an injector of the compositor
// (with Xwayland's display beside it for recording X programs). Without a loop nothing can be
// watched or played, so hooks install and see nothing, and boxes go to stderr.
#include "recorder/hooks/hook_backends.h"

#include "platform/core/qt/qt_event_loop.h"
#include "platform/dde/dbus/session_bus_client.h"
#include "platform/input/injecting_input_port.h"
#include "platform/input/input_port_base.h"
#include "platform/input/x11/x11_input_port.h"
#include "platform/session/session_probe.h"
#include "platform/ui/qt/qt_ui.h"
#include "recorder/dde/dde_script_player.h"
#include "recorder/hooks/hook_context.h"
#include "recorder/hooks/wayland_injectors.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tarv::rec {

namespace {

// Stands in when no display can be opened: hooks install, nothing is seen or typed.
class DetachedInputPort final : public InputPortBase {
  public:
    DetachedInputPort(EventLoop& loop, Clock& clock, std::string reason = {})
        : InputPortBase(loop, clock), m_reason(std::move(reason)) {}
    void beep(int) override {}
    bool grabKey(std::uint8_t) override { return false; }
    void releaseKey(std::uint8_t) override {}
    std::string unavailableReason() const override { return m_reason; }

  protected:
    void inject(const EventMsg&) override {}

  private:
    std::string m_reason;
};

// A loop nobody runs: work and timers given to it never happen.
class IdleEventLoop final : public EventLoop {
  public:
    TimerId startTimer(std::uint32_t, TimerMode, std::function<void()>) override { return m_nextId++; }
    TimerId startTimerAt(std::chrono::nanoseconds, std::function<void()>) override { return m_nextId++; }
    void stopTimer(TimerId) override {}
    WatchId watchReadable(int, std::function<void()>) override { return m_nextId++; }
    void unwatch(WatchId) override {}
    void post(std::function<void()>) override {}

  private:
    std::uint32_t m_nextId = 1;
};

// Members go in reverse order: the context before the ports it uses.
struct OwnContext {
    SystemClock clock;
    std::unique_ptr<EventLoop> loop;
    std::unique_ptr<ui::Ui> ui;
    std::unique_ptr<InputPort> input;
    std::unique_ptr<dde::ClientFactory> dde;
    std::unique_ptr<DdeScriptPlayer> ddePlayer;
    std::unique_ptr<HookContext> context;
};

OwnContext* g_own = nullptr;
// Built before the program made its Qt application: tried again once one exists.
bool g_beforeHost = false;

std::unique_ptr<OwnContext> detachedContext() {
    auto own = std::make_unique<OwnContext>();
    own->loop = std::make_unique<IdleEventLoop>();
    own->ui = std::make_unique<ui::StderrUi>();
    own->input = std::make_unique<DetachedInputPort>(*own->loop, own->clock);
    return own;
}

// The compositor's injector plays; Xwayland's display, where there is one, records its X
// programs. Without an injector, Xwayland's XTEST still reaches X programs.
std::unique_ptr<InputPort> waylandInputPort(EventLoop& loop, Clock& clock, const SessionFacts& facts) {
    ChosenBackend<InputInjector> injector = chooseBackend(facts, waylandInjectors(loop, clock));
    const bool xwayland = !facts.x11Display.empty();
    if (!injector.backend) {
        std::string reason = noWaylandInjectorReason(facts, injector.failures);
        if (xwayland) {
            if (std::unique_ptr<InputPortBase> x11 = x11::openX11InputPort(loop, clock)) {
                std::fprintf(stderr, "libtarvhook: macros play into X programs only: %s\n", reason.c_str());
                return x11;
            }
        }
        return std::make_unique<DetachedInputPort>(loop, clock, std::move(reason));
    }
    if (xwayland) {
        std::unique_ptr<InputPortBase> x11 =
            x11::openX11InputPort(loop, clock, nullptr, std::move(injector.backend));
        if (x11)
            return x11;
        // The injector went into the failed open; a new one plays alone.
        injector = chooseBackend(facts, waylandInjectors(loop, clock));
        if (!injector.backend)
            return std::make_unique<DetachedInputPort>(loop, clock,
                                                       noWaylandInjectorReason(facts, injector.failures));
    }
    return std::make_unique<InjectingInputPort>(loop, clock, std::move(injector.backend));
}

std::unique_ptr<OwnContext> hostContext() {
    if (!QCoreApplication::instance())
        return detachedContext();
    auto own = std::make_unique<OwnContext>();
    own->loop = std::make_unique<QtEventLoop>();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        own->ui = std::make_unique<ui::QtUi>(ui::windowsAreShown() ? ui::BoxesGo::OnScreen
                                                                   : ui::BoxesGo::ToStandardError);
    else
        own->ui = std::make_unique<ui::StderrUi>();
    const SessionFacts facts = probeSession();
    if (sessionKind(facts) == SessionKind::Wayland)
        own->input = waylandInputPort(*own->loop, own->clock, facts);
    else if (sessionKind(facts) == SessionKind::X11)
        own->input = x11::openX11InputPort(*own->loop, own->clock);
    if (!own->input) {
        // The program runs on without macros; recording and playing tell the user why.
        std::string reason = sessionKind(facts) == SessionKind::X11
                                 ? x11::x11InputUnavailableReason()
                                 : "there is no X display (a Wayland session needs Xwayland for macros)";
        if (reason.empty())
            reason = "the X display's input cannot be reached";
        own->input = std::make_unique<DetachedInputPort>(*own->loop, own->clock, std::move(reason));
    }
    return own;
}

void finish(std::unique_ptr<OwnContext> own) {
    own->dde = std::make_unique<dde::dbus::SessionBusClients>();
    own->ddePlayer = std::make_unique<DdeScriptPlayer>(*own->dde, *own->ui);
    own->context = std::make_unique<HookContext>(HookPorts{own->clock, *own->loop, *own->ui, *own->input});
    own->context->setDdeScriptRunner(own->ddePlayer.get());
    g_own = own.release();
}

// Qt's loop and windows end with the application; the hooks go first, and the library carries
// on detached (its unload handler still runs at exit).
void dropHostBackends() {
    if (!g_own)
        return;
    g_own->context->shutdown();
    std::unique_ptr<OwnContext> old(g_own);
    g_own = nullptr;
    finish(detachedContext());
}

bool hooksInstalled(HookContext& context) {
    return context.recording().hookInstalled() || context.playback().hookInstalled() ||
           context.playback().userPauseActive();
}

} // namespace

HookContext& ownHookContext() {
    const bool onQt = QCoreApplication::instance() != nullptr;
    if (g_own && g_beforeHost && onQt && !hooksInstalled(*g_own->context)) {
        std::unique_ptr<OwnContext> old(g_own);
        g_own = nullptr;
    }
    if (!g_own) {
        // Never destroyed: the library's unload handler still removes hooks at exit.
        finish(hostContext());
        g_beforeHost = !onQt;
        if (onQt)
            qAddPostRoutine(dropHostBackends);
    }
    return *g_own->context;
}

HookContext* ownHookContextIfBuilt() {
    return g_own ? g_own->context.get() : nullptr;
}

} // namespace tarv::rec
