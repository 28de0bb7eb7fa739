// The processes a test harness started and those that detached starts left to it (the harness
// makes itself their subreaper), found and ended.
#pragma once

#include <sys/types.h>
#include <vector>

namespace tarv::test {

// Every living process below this one.
std::vector<pid_t> ourDescendants();
// SIGTERM, then SIGKILL for those that have not ended within a few seconds; each is reaped.
void endProcesses(const std::vector<pid_t>& pids);

} // namespace tarv::test
