/*
 * Starts programs with their output on pipes and collects it under a time limit. ServerProcess
 * reads until the line "ready" and then leaves the server running until stop; runProgram reads
 * both pipes to their end and then reaps the program. Both rely on spawnWithPipes for the child
 * and on msLeft to keep repeated polls within one fixed deadline.
 */
#include "tests/integration/dde/child_process.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarv::test {

namespace {

using Clock = std::chrono::steady_clock;

// The child's standard output (and error, when asked) go to pipes this process reads.
pid_t spawnWithPipes(const std::vector<std::string>& argv, int* out, int* err) {
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends themselves out of this and later children. The copies made
    // by dup2 lose the flag and stay open in the child.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || (err && pipe2(errPipe, O_CLOEXEC) != 0))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    if (err)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the pipes would never report their end.
    close(outPipe[1]);
    *out = outPipe[0];
    if (err) {
        close(errPipe[1]);
        *err = errPipe[0];
    }
    return pid;
}

// Appends what is there to read; false at the end of the pipe.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Never negative, because poll takes a negative time-out as no limit.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv) {
    m_pid = spawnWithPipes(argv, &m_output, nullptr);
    if (m_pid <= 0)
        return;
    std::string seen;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The line may arrive in pieces, so the search covers all text read so far. On a time-out or
    // early end m_ready stays false, and the destructor still cleans up.
    while (seen.find("ready\n") == std::string::npos) {
        pollfd fd{m_output, POLLIN, 0};
        if (poll(&fd, 1, msLeft(deadline)) <= 0 || !drain(m_output, seen))
            return;
    }
    m_ready = true;
}

ServerProcess::~ServerProcess() {
    stop();
}

// May be called again, as the destructor does: the members are reset once the process is reaped
// and the pipe closed.
void ServerProcess::stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_output >= 0)
        close(m_output);
    m_output = -1;
    m_ready = false;
}

ProgramRun runProgram(const std::vector<std::string>& argv, std::chrono::seconds limit,
                      const std::function<void()>& step) {
    ProgramRun run;
    const auto start = Clock::now();
    const auto deadline = start + limit;
    int out = -1;
    int err = -1;
    pid_t pid = spawnWithPipes(argv, &out, &err);
    if (pid <= 0)
        return run;
    bool outOpen = true;
    bool errOpen = true;
    while ((outOpen || errOpen) && Clock::now() < deadline) {
        // poll skips an entry whose descriptor is -1, so a finished pipe no longer wakes it.
        pollfd fds[2] = {{outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
        if (step)
            step();
        // With a step the wait is cut to 10 ms so that the step runs again soon. Without one, a
        // result of 0 means the deadline has passed.
        const int ready = poll(fds, 2, step ? std::min(10, msLeft(deadline)) : msLeft(deadline));
        if (ready < 0 || (ready == 0 && !step))
            break;
        // Any event counts, since the end of a pipe can be reported as a hang-up without POLLIN.
        if (fds[0].revents)
            outOpen = drain(out, run.out);
        if (fds[1].revents)
            errOpen = drain(err, run.err);
    }
    int status = 0;
    // A pipe still open means the run was cut short. The kill makes the following wait finish, and
    // exitCode stays -1.
    if (outOpen || errOpen)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (!outOpen && !errOpen && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    close(out);
    close(err);
    return run;
}

} // namespace tarv::test
