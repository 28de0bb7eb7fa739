// Starts command lines on a thread of its own. A start forks a process as large as the program,
// which takes milliseconds: a minute with many due commands must not hold up the event loop's
// thread, and with it the form's clock.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/shell/shell.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace tarv {

class BackgroundStarts {
  public:
    // The loop must outlive this object.
    explicit BackgroundStarts(EventLoop& loop);
    // Waits for the starts already asked for; their results are not handed on any more.
    ~BackgroundStarts();
    BackgroundStarts(const BackgroundStarts&) = delete;
    BackgroundStarts& operator=(const BackgroundStarts&) = delete;

    // Starts the command line as startShellCommand does, in the order asked; done runs later on
    // the loop's thread with the result and the started process, never before this returns.
    void start(std::string commandLine, std::string workingDirectory, Shell::Started done);

  private:
    struct Request {
        std::string commandLine;
        std::string workingDirectory;
        Shell::Started done;
    };
    struct Finished {
        std::uint32_t result = 0;
        ProcessId started = 0;
        Shell::Started done;
    };

    void work();
    void deliver();

    EventLoop& m_loop;
    int m_wake[2] = {-1, -1};
    EventLoop::WatchId m_watch = 0;
    std::mutex m_mutex;
    std::condition_variable m_requested;
    std::deque<Request> m_requests;
    std::deque<Finished> m_finished;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tarv
