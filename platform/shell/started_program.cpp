#include "platform/shell/started_program.h"

#include "platform/core/files.h"

#include <cstdlib>
#include <string>

namespace tarv {

std::optional<ProcessId> processSession(ProcessId process) {
    if (process <= 0)
        return std::nullopt;
    Result<std::string> stat = files::readFile("/proc/" + std::to_string(process) + "/stat", 4096);
    if (!stat)
        return std::nullopt;
    // "pid (name) state ppid pgrp session ...": the name may hold blanks and parentheses, so
    // the fields are counted from the last ')'.
    std::size_t close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    const char* cursor = stat->c_str() + close + 1;
    long fields[4] = {};
    char state = 0;
    char* end = nullptr;
    while (*cursor == ' ')
        ++cursor;
    state = *cursor++;
    if (state == 0)
        return std::nullopt;
    for (long& field : fields) {
        field = std::strtol(cursor, &end, 10);
        if (end == cursor)
            return std::nullopt;
        cursor = end;
    }
    // fields: ppid, pgrp, session, tty
    return static_cast<ProcessId>(fields[2]);
}

ShellWindow startedProgramWindow(Shell& shell, ProcessId started) {
    if (started <= 0)
        return 0;
    for (const TopLevelWindow& window : shell.topLevelWindows()) {
        if (window.processId == 0)
            continue;
        if (window.processId == started || processSession(window.processId) == started)
            return window.window;
    }
    return 0;
}

} // namespace tarv
