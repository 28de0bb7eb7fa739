/*
 * Runs timers, watches and posted work without real waiting, all on the caller's thread. Timers
 * are stored with a due moment on the loop's own time, and advance() steps from one due moment to
 * the next, moving the clock and that time together before each callback. Posted work runs before
 * the first timer and again after each callback, so its effects are in place before the next timer
 * is chosen. Timers and watches draw their ids from one shared counter.
 */
#include "platform/core/fake/virtual_time.h"

#include <algorithm>
#include <vector>

namespace tarv::fake {

EventLoop::TimerId VirtualEventLoop::startTimer(std::uint32_t intervalMs, TimerMode mode,
                                                std::function<void()> callback) {
    TimerId id = m_nextId++;
    // Widened before multiplying: 5000 ms are 5,000,000,000 ns, more than 32 bits hold.
    const std::int64_t interval = std::int64_t{intervalMs} * 1000000;
    m_timers[id] = Timer{m_elapsed + interval, interval, mode, std::move(callback)};
    return id;
}

EventLoop::TimerId VirtualEventLoop::startTimerAt(std::chrono::nanoseconds monotonicDue,
                                                  std::function<void()> callback) {
    TimerId id = m_nextId++;
    // The clock can be set apart from the loop's own time, so only the distance carries over. With
    // the clock at 10 ms and the loop at 3 ms, a due moment of 12 ms is stored as 5 ms. A past
    // moment counts as distance 0.
    const std::int64_t ahead = (monotonicDue - m_clock.monotonicTime()).count();
    m_timers[id] =
        Timer{m_elapsed + std::max<std::int64_t>(ahead, 0), 0, TimerMode::SingleShot, std::move(callback)};
    return id;
}

// An id that has already fired or was never given out is ignored.
void VirtualEventLoop::stopTimer(TimerId id) {
    m_timers.erase(id);
}

EventLoop::WatchId VirtualEventLoop::watchReadable(int fd, std::function<void()> onReadable) {
    WatchId id = m_nextId++;
    m_watches[id] = Watch{fd, std::move(onReadable)};
    return id;
}

void VirtualEventLoop::unwatch(WatchId id) {
    m_watches.erase(id);
}

void VirtualEventLoop::post(std::function<void()> work) {
    m_posted.push_back(std::move(work));
}

void VirtualEventLoop::pump() {
    while (!m_posted.empty()) {
        // Taken off the queue before it runs, so work that posts more simply adds to the end and
        // is picked up by this same loop.
        auto work = std::move(m_posted.front());
        m_posted.pop_front();
        work();
    }
}

void VirtualEventLoop::advance(std::chrono::nanoseconds elapsed) {
    pump();
    const std::int64_t target = m_elapsed + elapsed.count();
    for (;;) {
        // The earliest due timer; ties go to the one started first.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        // A timer that fell due during a stall fires late, with the clock where it is.
        if (next->second.due > m_elapsed) {
            m_clock.advance(std::chrono::nanoseconds(next->second.due - m_elapsed));
            m_elapsed = next->second.due;
        }
        // Called through a copy, because the entry may be gone by then: a single-shot timer is
        // erased just below, and a repeating one may stop itself in its callback.
        std::function<void()> callback = next->second.callback;
        // Rearmed from the current time, so periods missed in a stall are not made up: a 10 ms
        // timer stalled until 35 ms fires once and is next due at 45 ms.
        if (next->second.mode == TimerMode::SingleShot) {
            m_timers.erase(next);
        } else {
            // A zero interval would fire forever within one advance; treat it as 1 ms.
            next->second.due = m_elapsed + (next->second.interval ? next->second.interval : 1000000);
        }
        callback();
        pump();
    }
    m_clock.advance(std::chrono::nanoseconds(target - m_elapsed));
    m_elapsed = target;
}

void VirtualEventLoop::stall(std::chrono::nanoseconds busy) {
    m_clock.advance(busy);
    m_elapsed += busy.count();
}

void VirtualEventLoop::signalReadable(int fd) {
    // Collected first, because a callback may add or remove watches, which must not happen while
    // the map is being walked.
    std::vector<std::function<void()>> callbacks;
    for (auto& [id, watch] : m_watches) {
        if (watch.fd == fd)
            callbacks.push_back(watch.callback);
    }
    for (auto& callback : callbacks)
        callback();
    pump();
}

} // namespace tarv::fake
