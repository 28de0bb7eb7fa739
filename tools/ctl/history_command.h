// tarvex-ctl history: the runs kept in the run history, read from its file directly, so it answers
// whether tarvex runs or not.
#pragma once

#include "platform/core/result.h"
#include "scheduler/history/history_store.h"

#include <string>
#include <vector>

namespace tarv::ctl {

struct HistoryRequest {
    HistoryQuery query;
    bool json = false;
};

// history [TITLE] [--failed] [--limit N] [--json]; N from 1 to the number of runs kept. A usage
// error's message says what is wrong.
Result<HistoryRequest> parseHistoryArguments(const std::vector<std::string>& arguments);

// What history prints for the file at path, newest first; no file is no runs.
Result<std::string> historyListing(const HistoryRequest& request, const std::string& path);

// Reads what follows "history" on the command line and prints; returns the exit status.
int runHistoryCommand(const std::vector<std::string>& arguments);

} // namespace tarv::ctl
