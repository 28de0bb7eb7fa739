/*
 * Takes one snapshot of /proc as a map from pid to parent, then climbs from each pid to see
 * whether the climb meets this process. Ending works on a list of such pids: all get SIGTERM
 * before the first wait, so they shut down side by side, and each is then given up to five seconds
 * of its own.
 */
#include "tests/support/descendants.h"

#include "tests/support/wait_for.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tarv::test {

namespace {

pid_t parentOf(pid_t pid, char* state) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may hold spaces or ")" itself, so parsing starts
    // after the last one: "42 (a) b) S 7" gives state S and parent 7.
    auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    int parent = -1;
    char processState = '?';
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &processState, &parent) != 2)
        return -1;
    if (state)
        *state = processState;
    return parent;
}

} // namespace

// Every living process below this one: what it started and what their detached starts left.
std::vector<pid_t> ourDescendants() {
    std::map<pid_t, pid_t> parents;
    DIR* proc = opendir("/proc");
    if (!proc)
        return {};
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Entries such as "self" are no numbers and leave *end non-zero.
        if (*end || pid <= 0)
            continue;
        char state = '?';
        pid_t parent = parentOf(static_cast<pid_t>(pid), &state);
        if (parent >= 0 && state != 'Z')
            parents[static_cast<pid_t>(pid)] = parent;
    }
    closedir(proc);
    std::vector<pid_t> descendants;
    for (const auto& [pid, parent] : parents) {
        pid_t ancestor = parent;
        // With this process as 100 and 120 started by 110, started by 100, one step takes 120's
        // ancestor from 110 to 100. The limit of 64 ends the climb should entries read at
        // different moments form a loop.
        for (int depth = 0; depth < 64 && ancestor > 1 && ancestor != getpid(); ++depth) {
            auto found = parents.find(ancestor);
            ancestor = found == parents.end() ? 0 : found->second;
        }
        if (ancestor == getpid())
            descendants.push_back(pid);
    }
    return descendants;
}

void endProcesses(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids)
        kill(pid, SIGTERM);
    for (pid_t pid : pids) {
        // waitpid reaps a child of ours; for any other pid it fails, and signal 0 then only asks
        // whether the process still exists.
        bool ended = waitFor([&] { return waitpid(pid, nullptr, WNOHANG) > 0 || kill(pid, 0) != 0; },
                             std::chrono::seconds(5));
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

} // namespace tarv::test
