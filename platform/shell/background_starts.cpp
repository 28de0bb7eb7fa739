/*
 * Moves command starts off the event loop's thread and hands their results back to it. A request
 * goes into a queue guarded by m_mutex; the worker takes it, does the start, stores the outcome in
 * a second queue under the same mutex and writes a byte to a pipe the loop watches. The loop then
 * runs the callbacks and, for a followed start that succeeded, watches the pidfd until the program
 * ends and its output tail is read. Worker and loop share just the two queues, the stop flag and
 * the pipe.
 */
#include "platform/shell/background_starts.h"

#include "platform/shell/command_start.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarv {

namespace {

// What stays of an output file cut back: enough for its tail, in whole blocks.
constexpr std::int64_t kKeptWhenCut = 64 << 10;

// Reads by absolute offset with pread, so the descriptor's own position plays no part. Gives an
// empty string when the size can't be read or is zero.
std::string readTail(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size <= 0)
        return {};
    const auto size = static_cast<std::int64_t>(info.st_size);
    const std::int64_t start =
        std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kProgramOutputTail));
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        // A short read is continued from where it stopped. If the file shrinks after fstat, pread
        // returns 0 and the resize below drops the unread zero bytes.
        const ssize_t read = files::retryOnInterrupt(
            [&] { return pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(start) + got); });
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    tail.resize(got);
    return tail;
}

// Shared by startOne, which creates the files, and removeOutputFiles, which recognises them:
// change it in one place only.
constexpr std::string_view kOutputFilePrefix = "run-";

} // namespace

void removeOutputFiles(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return;
    while (dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        // The 6 is the length of mkostemp's random part: "run-a1B2c3" has 4 + 6 = 10 characters
        // and goes, "run-log" has 7 and stays.
        if (name.starts_with(kOutputFilePrefix) && name.size() == kOutputFilePrefix.size() + 6)
            ::unlinkat(dirfd(listing), entry->d_name, 0);
    }
    closedir(listing);
}

BackgroundStarts::BackgroundStarts(EventLoop& loop) : m_loop(loop) {}

// The order matters: the worker is joined first, after which m_finished can be read without the
// lock and the pipe closed with nobody left to write to it. The watch goes before the pipe it
// refers to.
BackgroundStarts::~BackgroundStarts() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_requested.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_watch)
        m_loop.unwatch(m_watch);
    if (m_boundTimer)
        m_loop.stopTimer(m_boundTimer);
    // Programs that outlive us go on writing into a file nobody reads; its name goes now.
    for (auto& [watch, followed] : m_followed) {
        m_loop.unwatch(watch);
        ::unlink(followed.outputPath.c_str());
    }
    for (Finished& finished : m_finished) {
        // Only a followed start that succeeded has a path here; the other outcomes leave it empty.
        if (!finished.outputPath.empty())
            ::unlink(finished.outputPath.c_str());
    }
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Has to succeed before queue is used, or nothing would take the request. Both pipe ends are
// non-blocking: deliver reads until the pipe is empty, and the worker writes while holding the
// mutex, so neither may stall.
bool BackgroundStarts::ensureThread() {
    // The thread and its wake-up pipe come with the first start: most runs start nothing.
    if (m_thread.joinable())
        return true;
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_watch = m_loop.watchReadable(m_wake[0], [this] { deliver(); });
    m_thread = std::thread([this] { work(); });
    return true;
}

void BackgroundStarts::queue(Request request) {
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    m_requested.notify_one();
}

void BackgroundStarts::start(std::string commandLine, std::string workingDirectory, Shell::Started done) {
    if (!ensureThread()) {
        // Without the pipe no result could come back: start here, as before.
        ProcessId started = 0;
        const std::uint32_t result = startShellCommand(commandLine, workingDirectory, &started);
        m_loop.post([done = std::move(done), result, started] { done(result, started); });
        return;
    }
    Request request;
    request.commandLine = std::move(commandLine);
    request.workingDirectory = std::move(workingDirectory);
    request.done = std::move(done);
    queue(std::move(request));
}

void BackgroundStarts::startFollowed(FollowedStart start, Shell::StartReported started,
                                     Shell::ProgramEnded ended) {
    Request request;
    request.commandLine = std::move(start.commandLine);
    request.workingDirectory = std::move(start.workingDirectory);
    request.followed = true;
    request.outputDirectory = std::move(start.outputDirectory);
    request.reported = std::move(started);
    request.ended = std::move(ended);
    if (!ensureThread()) {
        // Lambda captures are const here; through the shared pointer follow can still move the
        // descriptors and the callback out.
        auto finished = std::make_shared<Finished>();
        startOne(request, *finished);
        m_loop.post([this, finished] {
            Finished& one = *finished;
            one.reported(one.report);
            if (startSucceeded(one.report.result))
                follow(one);
        });
        return;
    }
    queue(std::move(request));
}

void BackgroundStarts::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_requested.wait(lock, [this] { return m_stopping || !m_requests.empty(); });
        // Reached with an empty queue only when stopping, so requests queued before the destructor
        // are still started.
        if (m_requests.empty())
            return;
        Request request = std::move(m_requests.front());
        m_requests.pop_front();
        // Unlocked during the slow part, so that queue and deliver don't hold up the loop's thread
        // behind a start.
        lock.unlock();
        Finished finished;
        startOne(request, finished);
        lock.lock();
        m_finished.push_back(std::move(finished));
        const char byte = 1;
        // A full pipe already has the loop's attention.
        (void)files::retryOnInterrupt([&] { return ::write(m_wake[1], &byte, 1); });
    }
}

// The callbacks move over first, so every early return below still carries the one that reports
// the failure.
void BackgroundStarts::startOne(Request& request, Finished& finished) {
    finished.done = std::move(request.done);
    finished.followed = request.followed;
    finished.reported = std::move(request.reported);
    finished.ended = std::move(request.ended);
    if (!request.followed) {
        finished.result = startShellCommand(request.commandLine, request.workingDirectory, &finished.started);
        return;
    }
    StartReport& report = finished.report;
    if (int problem = commandLineProblem(request.commandLine, request.workingDirectory); problem != 0) {
        report.result = kStartFileNotFound;
        report.failure = std::strerror(problem);
        return;
    }
    if (Status made = files::makePrivateDirectory(request.outputDirectory); !made) {
        report.failure = made.error().message;
        return;
    }
    // A file, not a pipe: a program that writes a lot, or outlives us, never blocks on it nor
    // dies of SIGPIPE. Appends land at the end however the file is cut back meanwhile.
    std::string path = files::joinPath(request.outputDirectory, std::string(kOutputFilePrefix) + "XXXXXX");
    // mkostemp writes the chosen name over the X's in path, which is why path can be unlinked or
    // handed on afterwards.
    files::FileDescriptor output(mkostemp(path.data(), O_APPEND | O_CLOEXEC));
    if (output.get() < 0) {
        report.failure = std::strerror(errno);
        return;
    }
    Result<ChildProcess> child =
        spawnShellCommand(request.commandLine, request.workingDirectory, output.get());
    if (!child) {
        ::unlink(path.c_str());
        // An error without a code becomes EIO, since strerror(0) would describe a success.
        report.failure = std::strerror(child.error().code ? child.error().code : EIO);
        return;
    }
    finished.startedAt = std::chrono::steady_clock::now();
    report.result = kStartSucceeded;
    report.started = child->process;
    finished.pidfd = std::move(child->pidfd);
    finished.output = std::move(output);
    finished.outputPath = std::move(path);
}

void BackgroundStarts::deliver() {
    char drained[64];
    // Drained before the swap: a result added in between is taken now and its byte causes one
    // empty round. The other way round, its byte could be swallowed and the result left waiting.
    while (files::retryOnInterrupt([&] { return ::read(m_wake[0], drained, sizeof drained); }) > 0) {
    }
    std::deque<Finished> finished;
    {
        std::lock_guard lock(m_mutex);
        // Taken out in one go so that the callbacks run without the mutex; one that asks for
        // another start would otherwise lock it twice.
        finished.swap(m_finished);
    }
    for (Finished& one : finished) {
        if (!one.followed) {
            one.done(one.result, one.started);
            continue;
        }
        // Reported before it is followed, so the start is always announced ahead of the end.
        one.reported(one.report);
        if (startSucceeded(one.report.result))
            follow(one);
    }
}

void BackgroundStarts::follow(Finished& finished) {
    // Read before the move below takes the descriptor away from finished.
    const int pidfd = finished.pidfd.get();
    Followed followed{std::move(finished.pidfd), std::move(finished.output), std::move(finished.outputPath),
                      finished.startedAt, std::move(finished.ended)};
    // The id is known only once watching: the callback looks it up through a shared cell.
    auto id = std::make_shared<EventLoop::WatchId>(0);
    *id = m_loop.watchReadable(pidfd, [this, id] { programEnded(*id); });
    m_followed.emplace(*id, std::move(followed));
    if (!m_boundTimer)
        m_boundTimer =
            m_loop.startTimer(kOutputCheckMs, TimerMode::Repeating, [this] { boundOutputFiles(); });
}

void BackgroundStarts::programEnded(EventLoop::WatchId watch) {
    auto found = m_followed.find(watch);
    if (found == m_followed.end())
        return;
    siginfo_t info{};
    // With WNOHANG, success and a si_pid still 0 mean the program hasn't ended, so it stays
    // followed.
    if (files::retryOnInterrupt([&] {
            return waitid(P_PIDFD, static_cast<id_t>(found->second.pidfd.get()), &info, WEXITED | WNOHANG);
        }) == 0 &&
        info.si_pid == 0)
        return;
    // A failed waitid (ECHILD where children are reaped for us) still ends the following.
    ProgramEnd end;
    if (info.si_pid != 0) {
        // A shell that runs "exit 3" gives exitStatus 3; one killed by SIGKILL gives signal 9.
        if (info.si_code == CLD_EXITED)
            end.exitStatus = info.si_status;
        else
            end.signal = info.si_status;
    }
    end.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           found->second.startedAt)
                         .count();
    end.output = readTail(found->second.output.get());
    ::unlink(found->second.outputPath.c_str());
    // Moved out because the erase destroys the entry. It is called last, when the maps and the
    // timer are settled, so it may itself ask for a new start.
    Shell::ProgramEnded ended = std::move(found->second.ended);
    m_loop.unwatch(watch);
    m_followed.erase(found);
    if (m_followed.empty() && m_boundTimer) {
        m_loop.stopTimer(m_boundTimer);
        // Zero tells follow to start the timer again with the next program.
        m_boundTimer = 0;
    }
    if (ended)
        ended(end);
}

void BackgroundStarts::boundOutputFiles() {
    for (auto& [watch, followed] : m_followed) {
        const int fd = followed.output.get();
        struct stat info {};
        if (fstat(fd, &info) != 0)
            continue;
        // What the file holds on the disk, not its length: the holes punched before take nothing.
        const std::int64_t held = static_cast<std::int64_t>(info.st_blocks) * 512;
        if (held <= kOutputFileLimit)
            continue;
        const std::int64_t blockSize = info.st_blksize > 0 ? info.st_blksize : 4096;
        // Rounded down to whole blocks, as only those are freed. With 4096-byte blocks and a size
        // of 2000000, 1934464 / 4096 gives 472 blocks, so 1933312 bytes are cut and the last 66688
        // stay.
        const std::int64_t cut =
            (static_cast<std::int64_t>(info.st_size) - kKeptWhenCut) / blockSize * blockSize;
        // The length is kept, so readTail still finds the tail by size. A cut of zero or less
        // skips the punch, which fallocate would refuse.
        if (cut > 0 &&
            fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(cut)) == 0)
            continue;
        // A file system without holes loses the whole file; the appends go on from its start.
        if (ftruncate(fd, 0) != 0) {
            // Nothing else to try: the file stays as it is until the next check.
        }
    }
}

} // namespace tarv
