// Feeds arbitrary text to the log viewer's framing: every entry it gives has four lines, each
// within the line limit, and the entries cover the lines in order.
#include "scheduler/dialogs/log_lines.h"

#include <cstdlib>

using namespace tarv;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LogLines log = frameLog(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t previous = 0;
    for (std::size_t k = 0; k < log.entryCount(); ++k) {
        check(log.entryStarts[k] < log.lines.size());
        check(k == 0 || log.entryStarts[k] > previous);
        previous = log.entryStarts[k];
        const std::vector<std::string_view> lines = log.entry(k);
        check(lines.size() == 4);
    }
    for (const std::string& line : log.lines)
        check(line.size() <= kLogLineLimit);
    return 0;
}
