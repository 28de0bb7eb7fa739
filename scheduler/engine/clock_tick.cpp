#include "scheduler/engine/clock_tick.h"

#include "platform/core/clock.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/clock_display.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/event_runner.h"
#include "scheduler/engine/macro_flags.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/engine/timed_pause.h"
#include "scheduler/engine/warning_windows.h"

#include <algorithm>
#include <string>

namespace tarv {

EventRunner::~EventRunner() = default;
WarningWindows::~WarningWindows() = default;
ClockDisplay::~ClockDisplay() = default;
TimedPauseReceiver::~TimedPauseReceiver() = default;

ClockTick::ClockTick(CBaseData& data, Clock& clock, EventLoop& loop, EventRunner& runner,
                     WarningWindows& warnings, ClockDisplay& display, TimedPauseReceiver& pauseReceiver)
    : m_data(data), m_runner(runner), m_warnings(warnings), m_display(display),
      m_pauseReceiver(pauseReceiver), m_clock(clock), m_loop(loop) {}

ClockTick::~ClockTick() {
    stop();
    if (m_pauseTimer)
        m_loop.stopTimer(m_pauseTimer);
}

void ClockTick::start() {
    if (m_running)
        return;
    m_running = true;
    // The second the clock starts in has no tick of its own, as a one-second timer gives.
    m_lastTickSecond = m_clock.now();
    scheduleNextTick();
}

void ClockTick::stop() {
    m_running = false;
    if (m_timer)
        m_loop.stopTimer(m_timer);
    m_timer = 0;
}

// Both clocks are read together: the wall clock says how far the next second is, the
// monotonic clock is what the loop's timer keeps.
void ClockTick::scheduleNextTick() {
    using namespace std::chrono;
    const nanoseconds wall = m_clock.wallTime();
    const nanoseconds monotonic = m_clock.monotonicTime();
    const nanoseconds untilNextSecond = seconds(1) - (wall - floor<seconds>(wall));
    m_timer = m_loop.startTimerAt(monotonic + untilNextSecond, [this] { onTimer(); });
}

void ClockTick::onTimer() {
    m_timer = 0;
    // The wall clock may have been set back meanwhile, or drifted from the monotonic one:
    // a second already ticked waits for its end instead of ticking twice.
    const std::time_t second = m_clock.now();
    if (m_lastTickSecond != second) {
        m_lastTickSecond = second;
        tick();
    }
    if (m_running && !m_timer)
        scheduleNextTick();
}

void ClockTick::tick() {
    for (const std::string& title : m_warnings.openTitles())
        m_warnings.tick(title);

    const std::time_t now = m_clock.now();
    if (!m_display.isMinimized())
        writeClockTexts(now);

    runPending();

    const int second = localTime(now).tm_sec;
    if (second > 30)
        m_armed = true;
    if (second >= 30 || !m_armed)
        return;
    m_armed = false;
    dueCheck(now);
}

void ClockTick::writeClockTexts(std::time_t now) {
    const std::tm fields = localTime(now);
    const std::int64_t minute = static_cast<std::int64_t>(now) / 60;
    if (m_lastShownMinute != minute) {
        m_display.setClockText(ClockText::Weekday, formatTime("%A", fields, TimeLocale::Process));
        m_display.setClockText(ClockText::Date, formatTime("%B %d, %Y", fields, TimeLocale::Process));
        m_display.setClockText(ClockText::HourMinute, formatTime("%I :%M :", fields, TimeLocale::Process));
        m_display.setClockText(ClockText::AmPm, formatTime("%p", fields, TimeLocale::Process));
        m_lastShownMinute = minute;
    }
    m_display.setClockText(ClockText::Seconds, formatTime("%S", fields, TimeLocale::Process));
}

void ClockTick::runPending() {
    if (m_pending.empty())
        return;
    const std::uint64_t identity = m_pending.back();
    m_pending.pop_back();
    if (CEvent* event = m_data.findEventByRunIdentity(identity))
        RunEvent(*event);
}

// Minutes that the wall clock skips (spring) have their events run once, right after the
// change; a wall-clock minute that comes round again (autumn) is not checked twice. Minutes
// lost to late ticks are not made up: only a wall clock that moved further than the absolute
// one has skipped minutes.
void ClockTick::dueCheck(std::time_t now) {
    struct Runs {
        EventRunner& runner;
        explicit Runs(EventRunner& r) : runner(r) { runner.beginRuns(); }
        ~Runs() { runner.endRuns(); }
    } runs(m_runner);
    m_checkedMinutes.advance(now, [&](const std::tm& fields) {
        m_now.SetFromFields(fields);
        checkEvents(m_now, now);
    });
    // After the runs, which it must not delay: their starts are on their way meanwhile.
    m_runner.minuteChecked(now);
}

void ClockTick::checkEvents(const CEventTime& now, std::time_t absoluteNow) {
    // By index: a run may not keep a reference into the list across another run.
    for (std::size_t i = 0; i < m_data.m_events.size(); ++i) {
        CEvent& event = *m_data.m_events[i];
        if (!IsDue(event, now, absoluteNow))
            continue;
        if (event.m_bWarning && !event.m_bWarningOpen)
            m_warnings.open(event);
        else if (!event.m_strCommand.empty())
            RunEvent(event);
    }
}

void ClockTick::RunEvent(CEvent& event) {
    if (IsMacroRecording() || IsMacroPlaying()) {
        if (m_pending.size() < kPendingLimit)
            m_pending.push_back(event.runIdentity());
        return;
    }
    m_runner.runEvent(event);
}

std::optional<LResult> ClockTick::handleMessage(Message message, WParam wParam, LParam) {
    if (message == WM_RECORDER_NOTIFY)
        return onRecorderNotify(wParam);
    if (message == WM_RECORDER_TIMEDPAUSE)
        return onTimedPause(wParam);
    return std::nullopt;
}

LResult ClockTick::onRecorderNotify(WParam wParam) {
    // A non-zero parameter ends a recording; the macro manager has its own notification.
    if (wParam == 0)
        ClearMacroPlaying();
    return 0;
}

LResult ClockTick::onTimedPause(WParam seconds) {
    if (!m_pauseActive) {
        m_pauseTargetMs = static_cast<std::uint32_t>(seconds) * 1000u;
        m_pauseStartTick = m_clock.tickCount();
        m_pauseActive = true;
    }
    checkPause();
    return 0;
}

// The wait is a single-shot timer for the moment the pause has lasted longer than its target,
// so the loop goes on serving the form and nothing spins meanwhile.
void ClockTick::checkPause() {
    if (!m_pauseActive)
        return;
    const std::uint32_t elapsed = m_clock.tickCount() - m_pauseStartTick;
    if (elapsed > m_pauseTargetMs) {
        if (m_pauseTimer)
            m_loop.stopTimer(m_pauseTimer);
        m_pauseTimer = 0;
        m_pauseActive = false;
        m_pauseReceiver.timePauseDone();
        return;
    }
    if (m_pauseTimer)
        return;
    const std::uint64_t remaining = static_cast<std::uint64_t>(m_pauseTargetMs) - elapsed + 1;
    const auto interval = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, 0xFFFFFFFFu));
    m_pauseTimer = m_loop.startTimer(interval, TimerMode::SingleShot, [this] {
        m_pauseTimer = 0;
        checkPause();
    });
}

} // namespace tarv
