#include "platform/input/input_port_base.h"

#include <algorithm>

namespace tarv {

InputPortBase::InputPortBase(EventLoop& loop, Clock& clock)
    : m_loop(loop), m_clock(clock), m_alive(std::make_shared<bool>(true)) {}

InputPortBase::~InputPortBase() {
    cancelPlaybackWait();
}

HookHandle InputPortBase::install(HookKind kind, Proc proc) {
    HookHandle handle = m_nextHandle++;
    m_hooks.push_back(Hook{handle, kind, std::move(proc)});
    if (kind == HookKind::JournalPlayback)
        schedulePlaybackStep();
    hooksChanged();
    return handle;
}

HookHandle InputPortBase::installJournalRecordHook(JournalProc proc) {
    return install(HookKind::JournalRecord, [proc = std::move(proc)](int code, WParam wParam, LParam lParam) {
        return proc(code, wParam, reinterpret_cast<EventMsg*>(lParam));
    });
}

HookHandle InputPortBase::installJournalPlaybackHook(JournalProc proc) {
    return install(HookKind::JournalPlayback,
                   [proc = std::move(proc)](int code, WParam wParam, LParam lParam) {
                       return proc(code, wParam, reinterpret_cast<EventMsg*>(lParam));
                   });
}

HookHandle InputPortBase::installKeyboardHook(KeyboardProc proc) {
    return install(HookKind::Keyboard, std::move(proc));
}

HookHandle InputPortBase::installMouseHook(MouseProc proc) {
    return install(HookKind::Mouse, [proc = std::move(proc)](int code, WParam wParam, LParam lParam) {
        return proc(code, wParam, reinterpret_cast<MouseHookStruct*>(lParam));
    });
}

HookHandle InputPortBase::installShellHook(ShellProc proc) {
    return install(HookKind::Shell, std::move(proc));
}

bool InputPortBase::removeHook(HookHandle hook) {
    auto it =
        std::find_if(m_hooks.begin(), m_hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
    if (it == m_hooks.end() || hook == 0)
        return false;
    HookKind kind = it->kind;
    m_hooks.erase(it);
    if (kind == HookKind::JournalPlayback && !hasHook(HookKind::JournalPlayback)) {
        cancelPlaybackWait();
        playbackStopped();
    }
    hooksChanged();
    return true;
}

LResult InputPortBase::callNextHook(HookHandle hook, int code, WParam wParam, LParam lParam) {
    auto it =
        std::find_if(m_hooks.begin(), m_hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
    if (it == m_hooks.end())
        return 0;
    HookKind kind = it->kind;
    while (it != m_hooks.begin()) {
        --it;
        if (it->kind == kind) {
            Proc proc = it->proc; // the procedure may remove its own hook
            return proc(code, wParam, lParam);
        }
    }
    return 0;
}

bool InputPortBase::hasHook(HookKind kind) const {
    return std::any_of(m_hooks.begin(), m_hooks.end(), [kind](const Hook& h) { return h.kind == kind; });
}

bool InputPortBase::playbackHookInstalled() const {
    return hasHook(HookKind::JournalPlayback);
}

LResult InputPortBase::callNewest(HookKind kind, int code, WParam wParam, LParam lParam) {
    for (auto it = m_hooks.rbegin(); it != m_hooks.rend(); ++it) {
        if (it->kind == kind) {
            Proc proc = it->proc;
            return proc(code, wParam, lParam);
        }
    }
    return 0;
}

AsyncKeyState InputPortBase::asyncKeyState(std::uint8_t virtualKey) {
    AsyncKeyState state{m_down[virtualKey], m_pressed[virtualKey]};
    m_pressed[virtualKey] = false;
    return state;
}

void InputPortBase::beginSystemModal() {
    // The box may come from inside a playback step: what the step injected goes out before the
    // box waits for its answer.
    flushInjected();
    callNewest(HookKind::JournalRecord, HC_SYSMODALON, 0, 0);
    callNewest(HookKind::JournalPlayback, HC_SYSMODALON, 0, 0);
}

void InputPortBase::endSystemModal() {
    callNewest(HookKind::JournalRecord, HC_SYSMODALOFF, 0, 0);
    callNewest(HookKind::JournalPlayback, HC_SYSMODALOFF, 0, 0);
}

void InputPortBase::deliverInput(const EventMsg& event, InputOrigin origin) {
    bool key = isKeyMessage(event.message);
    auto virtualKey = static_cast<std::uint8_t>(event.paramL & 0xFF);
    bool down = isKeyDownMessage(event.message);
    bool wasDown = key && m_down[virtualKey];
    if (key) {
        m_down[virtualKey] = down;
        // Only the user's own presses count, so a macro cannot interrupt itself.
        if (down && !wasDown && origin == InputOrigin::User)
            m_pressed[virtualKey] = true;
    }
    if (hasHook(HookKind::JournalRecord)) {
        EventMsg copy = event;
        callNewest(HookKind::JournalRecord, HC_ACTION, 0, reinterpret_cast<LParam>(&copy));
    }
    // Played-back events reach the display's stream after the fact, sometimes after the
    // playback ended; offering them as the user's keys would raise false hot keys.
    if (origin == InputOrigin::Injected)
        return;
    if (key && hasHook(HookKind::Keyboard)) {
        auto scanCode = static_cast<std::uint8_t>(event.paramL >> 8);
        std::uint32_t keyData = makeKeyData(scanCode, wasDown || !down, !down);
        callNewest(HookKind::Keyboard, HC_ACTION, virtualKey, static_cast<LParam>(keyData));
    }
    if (isMouseMessage(event.message) && hasHook(HookKind::Mouse)) {
        MouseHookStruct info{static_cast<std::int16_t>(event.paramL), static_cast<std::int16_t>(event.paramH),
                             0, 0, 0};
        callNewest(HookKind::Mouse, HC_ACTION, event.message, reinterpret_cast<LParam>(&info));
    }
}

void InputPortBase::deliverShell(int code, WParam window) {
    callNewest(HookKind::Shell, code, window, 0);
}

void InputPortBase::schedulePlaybackStep() {
    if (m_stepPosted || m_waitTimer != 0)
        return;
    m_stepPosted = true;
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (alive.expired())
            return;
        m_stepPosted = false;
        playbackStep();
    });
}

void InputPortBase::cancelPlaybackWait() {
    if (m_waitTimer == 0)
        return;
    m_loop.stopTimer(m_waitTimer);
    m_waitTimer = 0;
}

// The system's side of journal playback: ask for the next event, and when its delay has not
// passed wait and ask again; then inject it and report it played. Events due together go out as
// one batch with one flush, and the loop gets its turn after each batch.
void InputPortBase::playbackStep() {
    if (!playbackHookInstalled() || m_waitTimer != 0 || m_stepping)
        return;
    m_stepping = true;
    m_batch.clear();
    bool yield = true;
    std::size_t room = 0;
    for (int count = 0; count < kPlaybackBatch; ++count) {
        if (room == 0) {
            std::chrono::nanoseconds resumeAt{};
            room = injectionRoom(m_clock.monotonicTime(), resumeAt);
            if (room == 0) {
                waitUntil(resumeAt);
                yield = false;
                break;
            }
        }
        --room;
        EventMsg event{};
        // Read before the hook reads its tick: the wait then ends at or before the moment the
        // tick reaches the event's, never after it, and the hook is asked again.
        const std::chrono::nanoseconds asked = m_clock.monotonicTime();
        LResult delay =
            callNewest(HookKind::JournalPlayback, HC_GETNEXT, 0, reinterpret_cast<LParam>(&event));
        if (!playbackHookInstalled()) {
            yield = false;
            break;
        }
        if (delay > 0) {
            waitForTick(asked, delay);
            yield = false;
            break;
        }
        inject(event);
        m_batch.push_back(event);
        callNewest(HookKind::JournalPlayback, HC_SKIP, 0, 0);
        if (!playbackHookInstalled() || m_waitTimer != 0) {
            yield = false;
            break;
        }
    }
    if (!m_batch.empty())
        flushInjected();
    if (m_observer) {
        for (const EventMsg& played : m_batch)
            m_observer(played);
    }
    m_stepping = false;
    if (yield && playbackHookInstalled())
        schedulePlaybackStep();
}

// The tick that was current when the hook was asked began at a whole millisecond of the
// monotonic clock; the event is due delay ticks after that, to the nanosecond.
void InputPortBase::waitForTick(std::chrono::nanoseconds asked, LResult delay) {
    using namespace std::chrono;
    waitUntil(floor<milliseconds>(asked) + milliseconds(delay));
}

void InputPortBase::waitUntil(std::chrono::nanoseconds due) {
    std::weak_ptr<bool> alive = m_alive;
    m_waitTimer = m_loop.startTimerAt(due, [this, alive] {
        if (alive.expired())
            return;
        m_waitTimer = 0;
        playbackStep();
    });
}

} // namespace tarv
