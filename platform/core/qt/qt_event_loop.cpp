/*
 * Carries timers, readable descriptors and posted work on Qt's event loop, through lambdas whose
 * receiver is m_context. Interval timers get a QTimer each, while timers for an exact moment share
 * one timerfd, kept set to the earliest of them. Both kinds take their ids from one counter, so
 * stopTimer can look an id up in both maps. A callback may stop its own timer or watch, so those
 * Qt objects leave the maps at once but are deleted later.
 */
#include "platform/core/qt/qt_event_loop.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarv {

QtEventLoop::QtEventLoop() = default;

QtEventLoop::~QtEventLoop() {
    delete m_timerNotifier;
    if (m_timerFd >= 0)
        close(m_timerFd);
    // Deleting a child also takes it off m_context's list, so the later destruction of m_context
    // does not delete it twice.
    for (auto& [id, timer] : m_timers)
        delete timer;
    for (auto& [id, notifier] : m_watches)
        delete notifier;
}

EventLoop::TimerId QtEventLoop::startTimer(std::uint32_t intervalMs, TimerMode mode,
                                           std::function<void()> callback) {
    TimerId id = m_nextId++;
    auto* timer = new QTimer(&m_context);
    timer->setInterval(static_cast<int>(intervalMs));
    timer->setSingleShot(mode == TimerMode::SingleShot);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, mode, callback = std::move(callback)] {
        // A single-shot timer is gone before its callback runs, as the port promises.
        if (mode == TimerMode::SingleShot)
            stopTimer(id);
        callback();
    });
    m_timers[id] = timer;
    timer->start();
    return id;
}

EventLoop::TimerId QtEventLoop::startTimerAt(std::chrono::nanoseconds monotonicDue,
                                             std::function<void()> callback) {
    if (m_timerFd < 0) {
        m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        // Without a timer descriptor the moment is met to the millisecond instead.
        if (m_timerFd < 0) {
            // Rounding up avoids asking for a moment before the due one: 1.2 ms ahead becomes 2
            // ms. A moment already past gives a negative count, raised to 0 so that the unsigned
            // interval does not wrap.
            auto ahead = std::chrono::ceil<std::chrono::milliseconds>(
                monotonicDue - std::chrono::steady_clock::now().time_since_epoch());
            return startTimer(static_cast<std::uint32_t>(std::max<std::int64_t>(ahead.count(), 0)),
                              TimerMode::SingleShot, std::move(callback));
        }
        m_timerNotifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read);
        QObject::connect(m_timerNotifier, &QSocketNotifier::activated, &m_context,
                         [this] { firePreciseTimers(); });
    }
    TimerId id = m_nextId++;
    m_preciseTimers[id] = PreciseTimer{monotonicDue, std::move(callback)};
    armPreciseTimer();
    return id;
}

// Sets the descriptor to the earliest due moment, or disarms it with an all-zero time when no
// precise timer is left. The descriptor must be open.
void QtEventLoop::armPreciseTimer() {
    itimerspec when{};
    if (!m_preciseTimers.empty()) {
        std::chrono::nanoseconds earliest = m_preciseTimers.begin()->second.due;
        for (const auto& [id, timer] : m_preciseTimers)
            earliest = std::min(earliest, timer.due);
        // Zero would disarm the descriptor: a moment at or before the clock's start is 1 ns.
        earliest = std::max(earliest, std::chrono::nanoseconds(1));
        // For example, 2500000000 ns becomes 2 s and 500000000 ns. The interval part stays zero,
        // so each arming expires once.
        when.it_value.tv_sec = static_cast<time_t>(earliest.count() / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(earliest.count() % 1000000000);
    }
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
}

void QtEventLoop::firePreciseTimers() {
    std::uint64_t expirations = 0;
    // Reading makes the descriptor unreadable again; otherwise the notifier would keep firing. The
    // count is not used, because the clock decides below which timers are due.
    [[maybe_unused]] auto got = read(m_timerFd, &expirations, sizeof expirations);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::vector<std::pair<std::chrono::nanoseconds, TimerId>> due;
    for (const auto& [id, timer] : m_preciseTimers) {
        if (timer.due <= now)
            due.emplace_back(timer.due, id);
    }
    // Orders by moment, then by id, so timers due at the same moment run in the order they were
    // started.
    std::sort(due.begin(), due.end());
    for (auto [moment, id] : due) {
        auto found = m_preciseTimers.find(id);
        // An earlier callback may have stopped it.
        if (found == m_preciseTimers.end())
            continue;
        // Moved out and erased before the call, so the callback can start or stop timers without
        // destroying the function that is running.
        std::function<void()> callback = std::move(found->second.callback);
        m_preciseTimers.erase(found);
        callback();
    }
    // Covers the timers still waiting and those a callback added; if one of them is already due,
    // the descriptor becomes readable at once.
    armPreciseTimer();
}

void QtEventLoop::stopTimer(TimerId id) {
    if (m_preciseTimers.erase(id)) {
        armPreciseTimer();
        return;
    }
    auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    found->second->stop();
    // The timer may be the one whose timeout is running now.
    found->second->deleteLater();
    m_timers.erase(found);
}

EventLoop::WatchId QtEventLoop::watchReadable(int fd, std::function<void()> onReadable) {
    WatchId id = m_nextId++;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &m_context);
    QObject::connect(notifier, &QSocketNotifier::activated, &m_context,
                     [callback = std::move(onReadable)] { callback(); });
    m_watches[id] = notifier;
    return id;
}

void QtEventLoop::unwatch(WatchId id) {
    auto found = m_watches.find(id);
    if (found == m_watches.end())
        return;
    // Stops further activations now; the deletion waits because this notifier's own callback may
    // be the caller.
    found->second->setEnabled(false);
    found->second->deleteLater();
    m_watches.erase(found);
}

void QtEventLoop::post(std::function<void()> work) {
    // Queued even when called on the loop's own thread, so the work does not run inside the
    // caller.
    QMetaObject::invokeMethod(
        &m_context, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

} // namespace tarv
