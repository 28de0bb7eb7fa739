// tarvex-ctl history: the runs kept in the run history.
#pragma once

#include <string>
#include <vector>

namespace tarv::ctl {

// Reads what follows "history" on the command line and prints; returns the exit status.
int runHistoryCommand(const std::vector<std::string>& arguments);

} // namespace tarv::ctl
