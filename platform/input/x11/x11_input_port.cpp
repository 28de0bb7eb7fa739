#include "platform/input/x11/x11_input_port.h"
#include "platform/input/x11/x11_input_backend.h"

#include "platform/core/clock.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>

namespace tarv::x11 {

namespace {

// Spare keycodes stay bound a while after playback: clients read the new mapping lazily, and
// unbinding at once would change the key under a client that has not looked it up yet.
constexpr std::uint32_t kRestoreDelayMs = 500;
// While hooks watch the input, a request this often makes the server pass recorded events on.
constexpr std::uint32_t kNudgeIntervalMs = 25;
// An injected event the stream has not shown after this long is given up on.
constexpr std::uint32_t kInjectedExpiryMs = 1000;

int g_trappedError = 0;
int trapError(Display*, XErrorEvent* error) {
    g_trappedError = error->error_code;
    return 0;
}

// Runs the calls with X errors caught instead of ending the program; returns the error code.
template <typename Calls> int withErrorTrap(Display* display, Calls calls) {
    XSync(display, False);
    g_trappedError = 0;
    auto previous = XSetErrorHandler(trapError);
    calls();
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_trappedError;
}

} // namespace

std::unique_ptr<X11InputPort> X11InputPort::open(EventLoop& loop, Clock& clock, const char* displayName) {
    Display* control = XOpenDisplay(displayName);
    if (!control)
        return nullptr;
    Display* data = XOpenDisplay(displayName);
    if (!data) {
        XCloseDisplay(control);
        return nullptr;
    }
    std::unique_ptr<X11InputPort> port(new X11InputPort(loop, clock, control, data));
    if (!port->start())
        return nullptr;
    return port;
}

X11InputPort::X11InputPort(EventLoop& loop, Clock& clock, Display* control, Display* data)
    : InputPortBase(loop, clock), m_control(control), m_data(data), m_keys(control) {}

bool X11InputPort::start() {
    int event, error, major, minor;
    if (!XTestQueryExtension(m_control, &event, &error, &major, &minor))
        return false;
    if (!XRecordQueryVersion(m_control, &major, &minor))
        return false;
    XRecordRange* range = XRecordAllocRange();
    if (!range)
        return false;
    range->device_events.first = KeyPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    m_context = XRecordCreateContext(m_control, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!m_context)
        return false;
    XSync(m_control, False);
    if (!XRecordEnableContextAsync(m_data, m_context, recordCallback, reinterpret_cast<XPointer>(this)))
        return false;
    XFlush(m_data);
    // Wait for the server to confirm, so that nothing typed after open() is missed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_started && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{ConnectionNumber(m_data), POLLIN, 0};
        if (poll(&fd, 1, 100) > 0)
            XRecordProcessReplies(m_data);
    }
    if (!m_started)
        return false;
    m_raw.clear();

    m_keys.reload();
    Window root = DefaultRootWindow(m_control);
    // Under a window manager the top-level windows are its clients, which it lists; without
    // one they are the root's own children.
    m_ewmh = std::make_unique<Ewmh>(XGetXCBConnection(m_control), DefaultScreen(m_control));
    m_useClientList = m_ewmh->windowManagerRunning();
    XSelectInput(m_control, root, SubstructureNotifyMask | PropertyChangeMask);
    // Clients that speak XKB get no core MappingNotify; XKB tells them of new layouts.
    int xkbOpcode, xkbError, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(m_control, &xkbOpcode, &m_xkbEventBase, &xkbError, &xkbMajor, &xkbMinor))
        XkbSelectEvents(m_control, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                        XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    else
        m_xkbEventBase = -1;
    if (m_useClientList)
        refreshClientList();
    XFlush(m_control);

    std::weak_ptr<bool> alive = m_alive;
    m_dataWatch = loop().watchReadable(ConnectionNumber(m_data), [this, alive] {
        if (!alive.expired())
            processRecorded();
    });
    m_controlWatch = loop().watchReadable(ConnectionNumber(m_control), [this, alive] {
        if (!alive.expired())
            processControl();
    });
    return true;
}

X11InputPort::~X11InputPort() {
    if (m_dataWatch)
        loop().unwatch(m_dataWatch);
    if (m_controlWatch)
        loop().unwatch(m_controlWatch);
    if (m_restoreTimer)
        loop().stopTimer(m_restoreTimer);
    if (m_nudgeTimer)
        loop().stopTimer(m_nudgeTimer);
    Window root = DefaultRootWindow(m_control);
    for (const auto& [vk, keycodes] : m_grabs) {
        for (std::uint8_t keycode : keycodes)
            XUngrabKey(m_control, keycode, AnyModifier, root);
    }
    m_keys.restoreSpares();
    restoreServerRepeat();
    if (m_context) {
        XRecordDisableContext(m_control, m_context);
        XRecordFreeContext(m_control, m_context);
    }
    XSync(m_control, False);
    m_ewmh.reset();
    XCloseDisplay(m_data);
    XCloseDisplay(m_control);
}

// The server hands recorded events on when it next flushes output to some client, so an event
// that no client selects (a move over a bare root window) may wait for the next one that does.
void X11InputPort::recordCallback(XPointer closure, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<X11InputPort*>(closure);
    if (data->category == XRecordStartOfData)
        self->m_started = true;
    if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
        const auto* event = reinterpret_cast<const xEvent*>(data->data);
        int type = event->u.u.type & 0x7F;
        if (type >= KeyPress && type <= MotionNotify) {
            self->m_raw.push_back(RawEvent{type, event->u.u.detail, event->u.keyButtonPointer.rootX,
                                           event->u.keyButtonPointer.rootY, event->u.keyButtonPointer.state,
                                           static_cast<std::uint32_t>(event->u.keyButtonPointer.time)});
        }
    }
    XRecordFreeData(data);
}

void X11InputPort::processPending() {
    processRecorded();
    processControl();
}

void X11InputPort::processRecorded() {
    XRecordProcessReplies(m_data);
    // Hook procedures may run message loops of their own; they run after Xlib has returned.
    std::vector<RawEvent> raw;
    raw.swap(m_raw);
    for (const RawEvent& event : raw)
        handleRaw(event);
}

void X11InputPort::handleRaw(const RawEvent& raw) {
    InputOrigin origin = takeInjected(raw) ? InputOrigin::Injected : InputOrigin::User;
    EventMsg event{};
    event.time = raw.time;
    if (raw.type == KeyPress || raw.type == KeyRelease) {
        bool press = raw.type == KeyPress;
        int group = (raw.state >> 13) & 0x3;
        std::uint8_t vk = m_keys.virtualKeyForKeycode(raw.detail, group);
        // Ctrl+Pause is Break, as on a PC keyboard.
        if (vk == VK_PAUSE && m_ctrlDown)
            vk = VK_CANCEL;
        // A release belongs to the key that went down, though Ctrl may have come up between.
        if (!press && m_pressedAs[raw.detail] != 0)
            vk = m_pressedAs[raw.detail];
        if (vk == 0)
            return;
        m_pressedAs[raw.detail] = press ? vk : 0;
        bool sys;
        if (vk == VK_MENU) {
            sys = !m_ctrlDown && (press || !m_keySinceAlt);
            m_altDown = press;
            m_keySinceAlt = false;
        } else {
            sys = m_altDown && !m_ctrlDown;
            if (m_altDown && press)
                m_keySinceAlt = true;
            if (vk == VK_CONTROL)
                m_ctrlDown = press;
        }
        event.message = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        auto scanCode = static_cast<std::uint16_t>((raw.detail - 8) & 0xFF);
        event.paramL = static_cast<std::uint16_t>(vk | scanCode << 8);
        event.paramH = 1;
    } else if (raw.type == ButtonPress || raw.type == ButtonRelease) {
        bool press = raw.type == ButtonPress;
        switch (raw.detail) {
        case Button1:
            event.message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case Button2:
            event.message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case Button3:
            event.message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        default:
            return; // wheel steps have no counterpart
        }
        event.paramL = static_cast<std::uint16_t>(raw.rootX);
        event.paramH = static_cast<std::uint16_t>(raw.rootY);
    } else {
        event.message = WM_MOUSEMOVE;
        event.paramL = static_cast<std::uint16_t>(raw.rootX);
        event.paramH = static_cast<std::uint16_t>(raw.rootY);
    }
    deliverInput(event, origin);
}

void X11InputPort::noteInjected(int type, std::uint8_t detail) {
    m_injected.push_back(Injected{type, detail, clock().tickCount()});
}

bool X11InputPort::takeInjected(const RawEvent& raw) {
    std::uint32_t now = clock().tickCount();
    while (!m_injected.empty() && now - m_injected.front().tick > kInjectedExpiryMs)
        m_injected.pop_front();
    // A move to where the pointer already is makes no event, so look a little past the first.
    constexpr std::size_t kLookahead = 4;
    for (std::size_t i = 0; i < m_injected.size() && i < kLookahead; ++i) {
        const Injected& next = m_injected[i];
        if (next.type == raw.type && (raw.type == MotionNotify || next.detail == raw.detail)) {
            m_injected.erase(m_injected.begin(), m_injected.begin() + static_cast<std::ptrdiff_t>(i + 1));
            return true;
        }
    }
    return false;
}

void X11InputPort::processControl() {
    while (XPending(m_control)) {
        XEvent event;
        XNextEvent(m_control, &event);
        switch (event.type) {
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            m_keys.markStale();
            break;
        case CreateNotify:
            if (!m_useClientList && event.xcreatewindow.parent == DefaultRootWindow(m_control) &&
                !event.xcreatewindow.override_redirect) {
                m_topLevels.insert(event.xcreatewindow.window);
                deliverShell(HSHELL_WINDOWCREATED, event.xcreatewindow.window);
            }
            break;
        case DestroyNotify:
            if (!m_useClientList && m_topLevels.erase(event.xdestroywindow.window))
                deliverShell(HSHELL_WINDOWDESTROYED, event.xdestroywindow.window);
            break;
        case PropertyNotify:
            if (m_useClientList && event.xproperty.atom == m_ewmh->clientListAtom())
                refreshClientList();
            break;
        default:
            if (m_xkbEventBase >= 0 && event.type == m_xkbEventBase)
                m_keys.markStale(); // a new layout (setxkbmap) or a changed key
            break;                  // and key events of our own grabs: the RECORD stream already has them
        }
    }
}

void X11InputPort::refreshClientList() {
    std::vector<std::uint32_t> listed = m_ewmh->clientList();
    std::set<Window> current(listed.begin(), listed.end());
    std::vector<Window> created, destroyed;
    for (Window window : current) {
        if (!m_topLevels.count(window))
            created.push_back(window);
    }
    for (Window window : m_topLevels) {
        if (!current.count(window))
            destroyed.push_back(window);
    }
    m_topLevels = std::move(current);
    for (Window window : created)
        deliverShell(HSHELL_WINDOWCREATED, window);
    for (Window window : destroyed)
        deliverShell(HSHELL_WINDOWDESTROYED, window);
}

void X11InputPort::inject(const EventMsg& event) {
    if (m_injector) {
        m_injector->inject(event);
        return;
    }
    if (isKeyMessage(event.message)) {
        auto vk = static_cast<std::uint8_t>(event.paramL & 0xFF);
        bool press = isKeyDownMessage(event.message);
        std::uint8_t keycode = 0;
        if (press) {
            auto scanCode = static_cast<std::uint8_t>(event.paramL >> 8);
            keycode = m_keys.keycodeOfRecordedKey(vk, scanCode).value_or(0);
            if (keycode == 0)
                keycode = m_keys.keycodeForTyping(vk).value_or(0);
            m_typedKeycode[vk] = keycode;
        } else {
            // The release goes to the key the press went to, even if the mapping moved since.
            keycode = m_typedKeycode[vk] ? m_typedKeycode[vk] : m_keys.keycodeForTyping(vk).value_or(0);
            m_typedKeycode[vk] = 0;
        }
        if (keycode == 0)
            return;
        m_keys.setHeld(keycode, press);
        if (press)
            stopServerRepeat(keycode);
        XTestFakeKeyEvent(m_control, keycode, press ? True : False, CurrentTime);
        noteInjected(press ? KeyPress : KeyRelease, keycode);
    } else if (isMouseMessage(event.message)) {
        auto x = static_cast<std::int16_t>(event.paramL);
        auto y = static_cast<std::int16_t>(event.paramH);
        XTestFakeMotionEvent(m_control, DefaultScreen(m_control), x, y, CurrentTime);
        noteInjected(MotionNotify, 0);
        unsigned int button = 0;
        bool press = false;
        switch (event.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            button = Button1;
            press = event.message == WM_LBUTTONDOWN;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            button = Button2;
            press = event.message == WM_MBUTTONDOWN;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            button = Button3;
            press = event.message == WM_RBUTTONDOWN;
            break;
        default:
            break; // moves, and double clicks that the server makes from presses itself
        }
        if (button) {
            XTestFakeButtonEvent(m_control, button, press ? True : False, CurrentTime);
            noteInjected(press ? ButtonPress : ButtonRelease, static_cast<std::uint8_t>(button));
        }
    }
    // Null events and command records put nothing into the display.
}

// One write for the events of a step: the server takes them in the order they were queued.
void X11InputPort::flushInjected() {
    if (m_injector)
        m_injector->flush();
    XFlush(m_control);
}

std::size_t X11InputPort::injectionRoom(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) {
    return m_injector ? m_injector->room(now, resumeAt) : InputPortBase::injectionRoom(now, resumeAt);
}

void X11InputPort::playbackStopped() {
    if (m_injector)
        m_injector->playbackStopped();
    restoreServerRepeat();
    if (m_keys.hasBoundSpares())
        scheduleRestore();
}

// The server hands recorded events on only when it next writes to some client; with no client
// taking the events (typing at a bare root window) they would wait. A request with a reply makes
// it write; the reply is dropped unread, so the loop never waits a round trip for it (a
// playback's next event may be due meanwhile).
void X11InputPort::hooksChanged() {
    EventLoop& loop = this->loop();
    bool watching = hasHook(HookKind::JournalRecord) || hasHook(HookKind::JournalPlayback) ||
                    hasHook(HookKind::Keyboard) || hasHook(HookKind::Mouse);
    if (watching && !m_nudgeTimer) {
        std::weak_ptr<bool> alive = m_alive;
        m_nudgeTimer = loop.startTimer(kNudgeIntervalMs, TimerMode::Repeating, [this, alive] {
            if (alive.expired())
                return;
            xcb_connection_t* connection = XGetXCBConnection(m_control);
            xcb_discard_reply(connection, xcb_get_input_focus(connection).sequence);
            xcb_flush(connection);
            processPending();
        });
    } else if (!watching && m_nudgeTimer) {
        loop.stopTimer(m_nudgeTimer);
        m_nudgeTimer = 0;
    }
}

// The server repeats a key that XTEST holds down, as a keyboard would; a macro carries the
// repeats that were recorded, so a played key must not repeat on its own as well. The setting is
// the display's, per key; the user's own keys matter little while a macro plays, and get it
// back when the playback stops or pauses.
void X11InputPort::stopServerRepeat(std::uint8_t keycode) {
    if (m_repeatChecked[keycode])
        return;
    m_repeatChecked[keycode] = true;
    XKeyboardState state;
    XGetKeyboardControl(m_control, &state);
    if (!(state.auto_repeats[keycode / 8] & (1 << (keycode % 8))))
        return;
    XKeyboardControl control;
    control.key = keycode;
    control.auto_repeat_mode = AutoRepeatModeOff;
    XChangeKeyboardControl(m_control, KBKey | KBAutoRepeatMode, &control);
    m_repeatStopped.push_back(keycode);
}

void X11InputPort::restoreServerRepeat() {
    for (std::uint8_t keycode : m_repeatStopped) {
        XKeyboardControl control;
        control.key = keycode;
        control.auto_repeat_mode = AutoRepeatModeOn;
        XChangeKeyboardControl(m_control, KBKey | KBAutoRepeatMode, &control);
    }
    if (!m_repeatStopped.empty())
        XFlush(m_control);
    m_repeatStopped.clear();
    m_repeatChecked.reset();
}

void X11InputPort::scheduleRestore() {
    if (m_restoreTimer)
        loop().stopTimer(m_restoreTimer);
    std::weak_ptr<bool> alive = m_alive;
    m_restoreTimer = loop().startTimer(kRestoreDelayMs, TimerMode::SingleShot, [this, alive] {
        if (alive.expired())
            return;
        m_restoreTimer = 0;
        if (playbackHookInstalled())
            return;
        m_keys.restoreSpares();
        XFlush(m_control);
    });
}

// The stream runs behind the server, and while no client is due any output the server holds
// what it recorded back indefinitely: a release it has handled may not have reached us. A key
// the stream still shows down is therefore checked against the server's own key map; one
// whose press is still on its way is caught by the pressed mark once it arrives.
AsyncKeyState X11InputPort::asyncKeyState(std::uint8_t virtualKey) {
    AsyncKeyState state = InputPortBase::asyncKeyState(virtualKey);
    if (state.down && !serverHoldsKeyPressedAs(virtualKey))
        state.down = false;
    return state;
}

bool X11InputPort::serverHoldsKeyPressedAs(std::uint8_t virtualKey) {
    char keys[32];
    XQueryKeymap(m_control, keys);
    // The round trip may have read events that the descriptor's watch will not report again.
    if (XEventsQueued(m_control, QueuedAlready) > 0) {
        std::weak_ptr<bool> alive = m_alive;
        loop().post([this, alive] {
            if (!alive.expired())
                processControl();
        });
    }
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (m_pressedAs[keycode] == virtualKey && (keys[keycode / 8] >> (keycode % 8)) & 1)
            return true;
    }
    return false;
}

void X11InputPort::beep(int alert) {
    (void)alert; // X has one bell
    XBell(m_control, 0);
    XFlush(m_control);
}

bool X11InputPort::grabKey(std::uint8_t virtualKey) {
    if (m_grabs.count(virtualKey))
        return true;
    Window root = DefaultRootWindow(m_control);
    std::vector<std::uint8_t> grabbed;
    for (std::uint8_t keycode : m_keys.keycodesOfVirtualKey(virtualKey)) {
        int error = withErrorTrap(m_control, [&] {
            XGrabKey(m_control, keycode, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
        });
        if (error == 0)
            grabbed.push_back(keycode);
    }
    if (grabbed.empty())
        return false;
    m_grabs[virtualKey] = std::move(grabbed);
    return true;
}

void X11InputPort::releaseKey(std::uint8_t virtualKey) {
    auto it = m_grabs.find(virtualKey);
    if (it == m_grabs.end())
        return;
    Window root = DefaultRootWindow(m_control);
    for (std::uint8_t keycode : it->second)
        XUngrabKey(m_control, keycode, AnyModifier, root);
    XFlush(m_control);
    m_grabs.erase(it);
}

std::unique_ptr<InputPortBase> openX11InputPort(EventLoop& loop, Clock& clock, const char* displayName,
                                                std::unique_ptr<InputInjector> playback) {
    std::unique_ptr<X11InputPort> port = X11InputPort::open(loop, clock, displayName);
    if (port && playback)
        port->playThrough(std::move(playback));
    return port;
}

std::string x11InputUnavailableReason(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return "the X display " + std::string(XDisplayName(displayName)) + " cannot be opened";
    int event, error, major, minor;
    std::string reason;
    if (!XRecordQueryVersion(display, &major, &minor))
        reason = "the X server has no RECORD extension, which recording needs";
    else if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        reason = "the X server has no XTEST extension, which playing needs";
    XCloseDisplay(display);
    return reason;
}

} // namespace tarv::x11
