#include "tools/ctl/history_command.h"

#include <cstdio>

namespace tarv::ctl {

int runHistoryCommand(const std::vector<std::string>&) {
    std::fprintf(stderr, "tarvex-ctl: history is not available in this build\n");
    return 1;
}

} // namespace tarv::ctl
