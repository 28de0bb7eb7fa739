#include "platform/core/poll_event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tarv {

PollEventLoop::PollEventLoop() {
    int fds[2];
    // A self-pipe lets post() from a signal handler wake a sleeping poll.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = fds[0];
        m_wakeWrite = fds[1];
    }
}

PollEventLoop::~PollEventLoop() {
    if (m_wakeRead >= 0)
        close(m_wakeRead);
    if (m_wakeWrite >= 0)
        close(m_wakeWrite);
}

EventLoop::TimerId PollEventLoop::startTimer(std::uint32_t intervalMs, TimerMode mode,
                                             std::function<void()> callback) {
    TimerId id = m_nextId++;
    auto interval = std::chrono::milliseconds(intervalMs);
    m_timers[id] = Timer{std::chrono::steady_clock::now() + interval, interval, mode, std::move(callback)};
    return id;
}

EventLoop::TimerId PollEventLoop::startTimerAt(std::chrono::nanoseconds monotonicDue,
                                               std::function<void()> callback) {
    TimerId id = m_nextId++;
    // The steady clock is CLOCK_MONOTONIC, the clock the due moment is given on.
    TimePoint due(std::chrono::duration_cast<TimePoint::duration>(monotonicDue));
    m_timers[id] = Timer{due, std::chrono::milliseconds(0), TimerMode::SingleShot, std::move(callback)};
    return id;
}

void PollEventLoop::stopTimer(TimerId id) {
    m_timers.erase(id);
}

EventLoop::WatchId PollEventLoop::watchReadable(int fd, std::function<void()> onReadable) {
    WatchId id = m_nextId++;
    m_watches[id] = Watch{fd, std::move(onReadable)};
    return id;
}

void PollEventLoop::unwatch(WatchId id) {
    m_watches.erase(id);
}

void PollEventLoop::post(std::function<void()> work) {
    m_posted.push_back(std::move(work));
    // Work posted by the loop's own callbacks is seen before the loop next sleeps; only a signal
    // handler can post while it sleeps, or just before, and needs the wake-up.
    if (m_waiting && m_wakeWrite >= 0) {
        char byte = 0;
        [[maybe_unused]] auto written = write(m_wakeWrite, &byte, 1);
    }
}

void PollEventLoop::runPosted() {
    // Work posted while running waits for the next round, so a re-posting callback cannot starve timers.
    std::deque<std::function<void()>> batch;
    batch.swap(m_posted);
    for (auto& work : batch)
        work();
}

void PollEventLoop::runDueTimers() {
    auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<TimePoint, TimerId>> due;
    for (auto& [id, timer] : m_timers) {
        if (timer.due <= now)
            due.emplace_back(timer.due, id);
    }
    // Timers that came due together fire in the order of their moments, then of their start.
    std::sort(due.begin(), due.end());
    for (auto [moment, id] : due) {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            continue;
        std::function<void()> callback = it->second.callback;
        if (it->second.mode == TimerMode::SingleShot) {
            m_timers.erase(it);
        } else {
            it->second.due = now + it->second.interval;
        }
        callback();
    }
}

std::chrono::nanoseconds PollEventLoop::timeToNextTimer(int capMs) const {
    // A negative cap waits without limit; -1 ns tells the caller so.
    std::chrono::nanoseconds cap =
        capMs < 0 ? std::chrono::nanoseconds(-1) : std::chrono::milliseconds(capMs);
    if (m_timers.empty())
        return cap;
    auto earliest = m_timers.begin()->second.due;
    for (const auto& [id, timer] : m_timers) {
        if (timer.due < earliest)
            earliest = timer.due;
    }
    auto wait =
        std::chrono::duration_cast<std::chrono::nanoseconds>(earliest - std::chrono::steady_clock::now());
    if (wait.count() < 0)
        return std::chrono::nanoseconds(0);
    if (cap.count() >= 0 && wait > cap)
        return cap;
    return wait;
}

void PollEventLoop::processEvents(int timeoutMs) {
    runPosted();
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    if (m_wakeRead >= 0) {
        fds.push_back(pollfd{m_wakeRead, POLLIN, 0});
        ids.push_back(0);
    }
    for (const auto& [id, watch] : m_watches) {
        fds.push_back(pollfd{watch.fd, POLLIN, 0});
        ids.push_back(id);
    }
    // ppoll waits to the nanosecond, so timers are not rounded up to the next millisecond.
    m_waiting = true;
    auto wait = m_posted.empty() ? timeToNextTimer(timeoutMs) : std::chrono::nanoseconds(0);
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
    timeout.tv_nsec = static_cast<long>(wait.count() % 1000000000);
    int ready = ppoll(fds.data(), fds.size(), wait.count() < 0 ? nullptr : &timeout, nullptr);
    m_waiting = false;
    if (ready > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (ids[i] == 0) {
                char buffer[64];
                while (read(m_wakeRead, buffer, sizeof buffer) > 0) {
                }
                continue;
            }
            auto it = m_watches.find(ids[i]);
            if (it != m_watches.end()) {
                std::function<void()> callback = it->second.callback;
                callback();
            }
        }
    }
    runDueTimers();
    runPosted();
}

void PollEventLoop::run() {
    m_quit = false;
    while (!m_quit)
        processEvents(-1);
}

void PollEventLoop::runFor(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    m_quit = false;
    while (!m_quit) {
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        processEvents(static_cast<int>(left));
    }
}

} // namespace tarv
