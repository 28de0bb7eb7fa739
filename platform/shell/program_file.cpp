#include "platform/shell/program_file.h"

#include <string_view>
#include <unistd.h>

namespace tarv {

std::string programFileOf(ProcessId process) {
    if (process <= 0)
        return {};
    std::string link = "/proc/" + std::to_string(process) + "/exe";
    char target[4096];
    ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    std::string program(target, static_cast<std::size_t>(length));
    // A program whose file was updated or removed while it runs is still that program; the
    // kernel only marks the link.
    constexpr std::string_view kDeletedMark = " (deleted)";
    if (program.ends_with(kDeletedMark) && access(program.c_str(), F_OK) != 0)
        program.resize(program.size() - kDeletedMark.size());
    return program;
}

} // namespace tarv
