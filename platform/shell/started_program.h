// Finding the window of a program the shell port started: the program, and whatever it starts
// in turn, run in the session the start opened.
#pragma once

#include "platform/shell/shell.h"

#include <optional>

namespace tarv {

// The session a process belongs to; nothing when the process is gone.
std::optional<ProcessId> processSession(ProcessId process);

// The topmost visible top-level window owned by the started process or by a process of its
// session; 0 while there is none.
ShellWindow startedProgramWindow(Shell& shell, ProcessId started);

} // namespace tarv
