// Programs the D-Bus tests start: a server that says when it is ready, and a program run to
// its end with what it wrote.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarv::test {

// Starts the program and waits until it writes the line "ready" to its standard output.
class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& argv);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool ready() const { return m_ready; }
    // Ends the server and waits for it.
    void stop();

  private:
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_ready = false;
};

struct ProgramRun {
    int exitCode = -1; // -1 when it did not end by itself within the limit
    std::string out;
    std::string err;
    std::chrono::milliseconds took{0};
};

// Runs the program to its end, killing it once the limit has passed. A step, when given, runs
// every few milliseconds meanwhile, for a test whose own loop must answer the program.
ProgramRun runProgram(const std::vector<std::string>& argv,
                      std::chrono::seconds limit = std::chrono::seconds(60),
                      const std::function<void()>& step = {});

} // namespace tarv::test
