// Starts command lines on a thread of its own. A start forks a process as large as the program,
// which takes milliseconds: a minute with many due commands must not hold up the event loop's
// thread, and with it the form's clock. Followed starts are watched to their end on the loop.
#pragma once

#include "platform/core/event_loop.h"
#include "platform/core/files.h"
#include "platform/shell/shell.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tarv {

// Removes the output files of followed starts left in the directory by a program that ended
// before reading them.
void removeOutputFiles(const std::string& directory);

class BackgroundStarts {
  public:
    // A followed program's output file is cut back to its last part once it holds more.
    static constexpr std::int64_t kOutputFileLimit = 1 << 20;
    static constexpr std::uint32_t kOutputCheckMs = 2000;

    // The loop must outlive this object.
    explicit BackgroundStarts(EventLoop& loop);
    // Waits for the starts already asked for; their results are not handed on any more, and the
    // programs still followed are followed no further.
    ~BackgroundStarts();
    BackgroundStarts(const BackgroundStarts&) = delete;
    BackgroundStarts& operator=(const BackgroundStarts&) = delete;

    // Starts the command line as startShellCommand does, in the order asked; done runs later on
    // the loop's thread with the result and the started process, never before this returns.
    void start(std::string commandLine, std::string workingDirectory, Shell::Started done);
    // The same for a followed start (Shell::startFollowed): the program is our child until it
    // ends, its output in a file that goes once its end has been read. No zombie is left: its
    // pidfd is watched on the loop, which reaps it.
    void startFollowed(FollowedStart request, Shell::StartReported started, Shell::ProgramEnded ended);

    // Programs being followed now.
    std::size_t followedCount() const { return m_followed.size(); }
    // Cuts back output files that have grown past the limit; the loop's timer does it on its own.
    void boundOutputFiles();

  private:
    struct Request {
        std::string commandLine;
        std::string workingDirectory;
        Shell::Started done;
        bool followed = false;
        std::string outputDirectory;
        Shell::StartReported reported;
        Shell::ProgramEnded ended;
    };
    struct Finished {
        std::uint32_t result = 0;
        ProcessId started = 0;
        Shell::Started done;
        bool followed = false;
        StartReport report;
        files::FileDescriptor pidfd;
        files::FileDescriptor output;
        std::string outputPath;
        std::chrono::steady_clock::time_point startedAt;
        Shell::StartReported reported;
        Shell::ProgramEnded ended;
    };
    struct Followed {
        files::FileDescriptor pidfd;
        files::FileDescriptor output;
        std::string outputPath;
        std::chrono::steady_clock::time_point startedAt;
        Shell::ProgramEnded ended;
    };

    bool ensureThread();
    void queue(Request request);
    void work();
    void startOne(Request& request, Finished& finished);
    void deliver();
    void follow(Finished& finished);
    void programEnded(EventLoop::WatchId watch);

    EventLoop& m_loop;
    int m_wake[2] = {-1, -1};
    EventLoop::WatchId m_watch = 0;
    std::mutex m_mutex;
    std::condition_variable m_requested;
    std::deque<Request> m_requests;
    std::deque<Finished> m_finished;
    bool m_stopping = false;
    std::thread m_thread;
    // By the watch of each program's pidfd; only the loop's thread touches these.
    std::map<EventLoop::WatchId, Followed> m_followed;
    EventLoop::TimerId m_boundTimer = 0;
};

} // namespace tarv
