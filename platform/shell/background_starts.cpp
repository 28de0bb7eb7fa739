/*
 * Hands command lines from the loop's thread to one worker thread and brings the results back.
 * Requests and results wait in two queues under one mutex. A condition variable wakes the worker;
 * a byte in a non-blocking pipe wakes the loop, which then runs the callbacks.
 */
#include "platform/shell/background_starts.h"

#include "platform/core/files.h"
#include "platform/shell/command_start.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarv {

BackgroundStarts::BackgroundStarts(EventLoop& loop) : m_loop(loop) {}

BackgroundStarts::~BackgroundStarts() {
    {
        // Without the mutex the worker could miss the notification between testing the flag and
        // sleeping, and the join would hang.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_requested.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_watch)
        m_loop.unwatch(m_watch);
    // Closed only after the join, since the worker writes to the pipe until it ends.
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void BackgroundStarts::start(std::string commandLine, std::string workingDirectory, Shell::Started done) {
    // The thread and its wake-up pipe come with the first start: most runs start nothing.
    if (!m_thread.joinable()) {
        if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            // Without the pipe no result could come back: start here, as before.
            ProcessId started = 0;
            const std::uint32_t result = startShellCommand(commandLine, workingDirectory, &started);
            m_loop.post([done = std::move(done), result, started] { done(result, started); });
            return;
        }
        m_watch = m_loop.watchReadable(m_wake[0], [this] { deliver(); });
        m_thread = std::thread([this] { work(); });
    }
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({std::move(commandLine), std::move(workingDirectory), std::move(done)});
    }
    m_requested.notify_one();
}

void BackgroundStarts::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_requested.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
        // Stopping alone does not end the thread: requests still queued are started first.
        if (m_requests.empty())
            return;
        Request request = std::move(m_requests.front());
        m_requests.pop_front();
        lock.unlock();
        Finished finished;
        finished.result = startShellCommand(request.commandLine, request.workingDirectory, &finished.started);
        finished.done = std::move(request.done);
        lock.lock();
        m_finished.push_back(std::move(finished));
        const char byte = 1;
        // A full pipe already has the loop's attention.
        (void)files::retryOnInterrupt([&] { return ::write(m_wake[1], &byte, 1); });
    }
}

void BackgroundStarts::deliver() {
    char drained[64];
    // Drained before the swap, so a result queued after the swap keeps its byte and brings another
    // call. In the other order its byte could be lost and the result left waiting.
    while (files::retryOnInterrupt([&] { return ::read(m_wake[0], drained, sizeof drained); }) > 0) {
    }
    std::deque<Finished> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    // Runs without the mutex, so a callback may call start() again without deadlock.
    for (Finished& one : finished)
        one.done(one.result, one.started);
}

} // namespace tarv
