// The program file a local process runs, as every shell backend names a window's program.
#pragma once

#include "platform/shell/shell.h"

#include <string>

namespace tarv {

// The target of /proc/<pid>/exe; empty when it cannot be read.
std::string programFileOf(ProcessId process);

} // namespace tarv
