#include "tools/ctl/history_command.h"

#include "scheduler/history/history_output.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace tarv::ctl {

namespace {

Error usage(std::string message) {
    return Error::withMessage(std::move(message));
}

} // namespace

Result<HistoryRequest> parseHistoryArguments(const std::vector<std::string>& arguments) {
    HistoryRequest request;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !argument.starts_with("--")) {
            if (request.query.title)
                return usage("history takes one title at most");
            request.query.title = std::string(argument);
            continue;
        }
        if (argument == "--failed") {
            request.query.failedOnly = true;
            continue;
        }
        if (argument == "--json") {
            request.json = true;
            continue;
        }
        if (argument == "--limit" || argument.starts_with("--limit=")) {
            std::string_view value;
            if (argument == "--limit") {
                if (i + 1 >= arguments.size())
                    return usage("--limit needs a number");
                value = arguments[++i];
            } else {
                value = argument.substr(std::string_view("--limit=").size());
            }
            std::size_t limit = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
            if (error != std::errc() || end != value.data() + value.size() || limit < 1 || limit > kKeptRuns)
                return usage("--limit takes a number from 1 to " + std::to_string(kKeptRuns));
            request.query.limit = limit;
            continue;
        }
        return usage("unknown option \"" + std::string(argument) + "\" for history");
    }
    return request;
}

Result<std::string> historyListing(const HistoryRequest& request, const std::string& path) {
    std::vector<HistoryEntry> entries;
    if (!path.empty() && std::filesystem::exists(path)) {
        Result<std::unique_ptr<HistoryStore>> store = HistoryStore::open(path);
        if (!store)
            return store.error();
        Result<std::vector<HistoryEntry>> found = (*store)->entries(request.query);
        if (!found)
            return found.error();
        entries = std::move(*found);
    }
    return request.json ? historyJson(entries) : historyText(entries);
}

int runHistoryCommand(const std::vector<std::string>& arguments) {
    Result<HistoryRequest> request = parseHistoryArguments(arguments);
    if (!request) {
        std::fprintf(stderr, "tarvex-ctl: %s\nTry tarvex-ctl --help.\n", request.error().message.c_str());
        return 2;
    }
    Result<std::string> listing = historyListing(*request, historyFilePath());
    if (!listing) {
        std::fprintf(stderr, "tarvex-ctl: %s\n", listing.error().message.c_str());
        return 1;
    }
    std::fputs(listing->c_str(), stdout);
    return 0;
}

} // namespace tarv::ctl
