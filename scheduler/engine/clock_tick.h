// The scheduler's one-second clock: warning countdowns, the clock texts, held-back runs and
// the once-a-minute due check; and the recorder's end-of-playback and timed-pause messages.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/event_loop.h"
#include "platform/core/types.h"
#include "scheduler/engine/checked_minutes.h"
#include "scheduler/engine/event_time.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

namespace tarv {

class CBaseData;
class CEvent;
class ClockDisplay;
class EventRunner;
class TimedPauseReceiver;
class WarningWindows;

class ClockTick {
  public:
    static constexpr std::size_t kPendingLimit = 16;

    // The clock and the loop must outlive it.
    ClockTick(CBaseData& data, Clock& clock, EventLoop& loop, EventRunner& runner, WarningWindows& warnings,
              ClockDisplay& display, TimedPauseReceiver& pauseReceiver);
    ~ClockTick();
    ClockTick(const ClockTick&) = delete;
    ClockTick& operator=(const ClockTick&) = delete;

    // Ticks at the start of every wall-clock second, one tick per second: each tick sets a
    // single-shot timer for the next second, so a due check runs just after :00 whatever the
    // moment the program started, and a late tick (a busy loop, a suspended machine) is one
    // tick, not a burst.
    void start();
    void stop();
    void tick();

    // Every run goes through here: while a macro records or plays the event is held back on
    // the pending stack (dropped silently when it is full) instead of run.
    void RunEvent(CEvent& event);

    // WM_RECORDER_NOTIFY and WM_RECORDER_TIMEDPAUSE; nullopt for any other message.
    std::optional<LResult> handleMessage(Message message, WParam wParam, LParam lParam);
    LResult onRecorderNotify(WParam wParam);
    LResult onTimedPause(WParam seconds);

    std::size_t pendingCount() const { return m_pending.size(); }
    bool isPauseWaitActive() const { return m_pauseActive; }

  private:
    void scheduleNextTick();
    void onTimer();
    void writeClockTexts(std::time_t now);
    void runPending();
    void dueCheck(std::time_t now);
    void checkEvents(const CEventTime& now, std::time_t absoluteNow);
    void checkPause();

    CBaseData& m_data;
    EventRunner& m_runner;
    WarningWindows& m_warnings;
    ClockDisplay& m_display;
    TimedPauseReceiver& m_pauseReceiver;
    Clock& m_clock;
    EventLoop& m_loop;
    EventLoop::TimerId m_timer = 0;
    bool m_running = false;
    std::optional<std::time_t> m_lastTickSecond;

    CEventTime m_now;
    bool m_armed = false;
    CheckedMinutes m_checkedMinutes;
    // Whole minutes since the epoch, so a form minimized for exactly an hour still updates.
    std::optional<std::int64_t> m_lastShownMinute;
    // Run identities, not pointers: an event deleted while held back is simply not run.
    std::vector<std::uint64_t> m_pending;

    bool m_pauseActive = false;
    std::uint32_t m_pauseStartTick = 0;
    std::uint32_t m_pauseTargetMs = 0;
    EventLoop::TimerId m_pauseTimer = 0;
};

} // namespace tarv
