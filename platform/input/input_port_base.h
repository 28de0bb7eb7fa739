// The part of an input port that every backend shares: the hook table with its chains, the
// asynchronous key state, and the playback driver that does the system's part of journal playback.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/event_loop.h"
#include "platform/input/input_port.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tarv {

enum class InputOrigin { User, Injected };

class InputPortBase : public InputPort {
  public:
    // Hooks are called and playback waits on the loop; both must outlive the port.
    InputPortBase(EventLoop& loop, Clock& clock);
    ~InputPortBase() override;

    HookHandle installJournalRecordHook(JournalProc proc) override;
    HookHandle installJournalPlaybackHook(JournalProc proc) override;
    HookHandle installKeyboardHook(KeyboardProc proc) override;
    HookHandle installMouseHook(MouseProc proc) override;
    HookHandle installShellHook(ShellProc proc) override;
    bool removeHook(HookHandle hook) override;
    LResult callNextHook(HookHandle hook, int code, WParam wParam, LParam lParam) override;
    AsyncKeyState asyncKeyState(std::uint8_t virtualKey) override;
    void beginSystemModal() override;
    void endSystemModal() override;

    bool playbackHookInstalled() const;
    // Called after every injected event with the event as the playback procedure handed it out
    // (its time is the tick it was due at); benchmarks measure the timing error with it.
    void setInjectionObserver(std::function<void(const EventMsg&)> observer) {
        m_observer = std::move(observer);
    }

  protected:
    enum class HookKind { JournalRecord, JournalPlayback, Keyboard, Mouse, Shell };
    using Proc = std::function<LResult(int code, WParam wParam, LParam lParam)>;

    // Hands one input event to the hooks, newest first, and keeps the key state. The backend
    // cannot hold an event back on the hooks' answer, so answers are not returned.
    void deliverInput(const EventMsg& event, InputOrigin origin);
    void deliverShell(int code, WParam window);
    bool hasHook(HookKind kind) const;
    // The key state without touching the pressed mark.
    bool isKeyDown(std::uint8_t virtualKey) const { return m_down[virtualKey]; }

    EventLoop& loop() const { return m_loop; }
    Clock& clock() const { return m_clock; }

    // Puts one played-back event into the display's input; flushInjected() then sends what
    // inject() may have kept back, once for the events due together.
    virtual void inject(const EventMsg& event) = 0;
    virtual void flushInjected() {}
    // How many events the backend takes at the monotonic time now; a backend that paces its
    // writes answers 0 and sets resumeAt, and the driver waits on the loop until then.
    virtual std::size_t injectionRoom(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) {
        (void)now;
        (void)resumeAt;
        return kPlaybackBatch;
    }
    // Called when the playback procedure goes away, so the backend can undo temporary state.
    virtual void playbackStopped() {}
    // Called after any hook was installed or removed.
    virtual void hooksChanged() {}

    // Events injected in one step before the loop gets its turn again.
    static constexpr int kPlaybackBatch = 256;

  private:
    struct Hook {
        HookHandle handle;
        HookKind kind;
        Proc proc;
    };

    HookHandle install(HookKind kind, Proc proc);
    LResult callNewest(HookKind kind, int code, WParam wParam, LParam lParam);
    void schedulePlaybackStep();
    void playbackStep();
    void waitForTick(std::chrono::nanoseconds asked, LResult delay);
    void waitUntil(std::chrono::nanoseconds due);
    void cancelPlaybackWait();

    EventLoop& m_loop;
    Clock& m_clock;
    std::vector<Hook> m_hooks; // oldest first
    HookHandle m_nextHandle = 1;
    std::array<bool, 256> m_down{};
    std::array<bool, 256> m_pressed{};
    bool m_stepPosted = false;
    // A hook procedure may run a loop of its own (a box) inside a step; that loop must not
    // start another step meanwhile.
    bool m_stepping = false;
    std::vector<EventMsg> m_batch;
    EventLoop::TimerId m_waitTimer = 0;
    std::function<void(const EventMsg&)> m_observer;
    std::shared_ptr<bool> m_alive; // lets posted work outlive the port safely
};

} // namespace tarv
