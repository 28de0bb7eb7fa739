// Starting command lines through /bin/sh, detached, and the check that their program exists.
#pragma once

#include "platform/core/files.h"
#include "platform/core/result.h"
#include "platform/shell/shell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct ProgramWord {
    std::string word;
    // False when the shell would expand or unquote the word first: only the shell can say
    // then what it names, so it is not checked beforehand.
    bool checkable = true;
};

// The word that names the program of a shell command line: the first word after any leading
// variable assignments. Nothing for a blank line; a line of assignments only gives an
// uncheckable empty word.
std::optional<ProgramWord> programWord(std::string_view commandLine);

// Whether the shell, started in directory, would find a program for the word: a built-in or
// reserved word, an executable file at the path when the word holds a "/", else an executable
// file in $PATH.
bool namesProgram(std::string_view word, const std::string& directory);
// Why the shell would not find a program for the word: 0 when it would, else the errno an exec
// of it gives (ENOENT for no such file, EACCES for one that cannot be run).
int programProblem(std::string_view word, const std::string& directory);

// Runs /bin/sh -c commandLine in its own session and process group, stdin from /dev/null,
// with no descriptors of ours but stdout and stderr. Never leaves a zombie and never waits
// for the program. Returns a start result of the shell port; started receives the shell's
// process, which leads the new session.
std::uint32_t startShellCommand(const std::string& commandLine, const std::string& workingDirectory,
                                ProcessId* started = nullptr);

// Why the shell would not run the command line's program, checked as startShellCommand checks it:
// 0 when it would, else the errno of the failure (ENOENT for a blank line).
int commandLineProblem(const std::string& commandLine, const std::string& workingDirectory);

// A started program that stays our child: its pidfd becomes readable when it ends, and waitid
// on it reaps it.
struct ChildProcess {
    ProcessId process = 0;
    files::FileDescriptor pidfd;
};

// Runs /bin/sh -c commandLine as startShellCommand does (its own session, stdin from
// /dev/null, no descriptors of ours), but as our own child, with its standard output and
// standard error going to outputFd. Nothing is checked first: commandLineProblem does that.
Result<ChildProcess> spawnShellCommand(const std::string& commandLine, const std::string& workingDirectory,
                                       int outputFd);

// Runs a program detached as startShellCommand does; arguments[0] is the program's path.
// Returns its process (0 when that could not be learnt), or why it could not be run: the
// error of its exec, or no process could be made.
Result<ProcessId> startDetached(const std::vector<std::string>& arguments,
                                const std::string& workingDirectory);

// What ends the session: $TARVEX_SESSION_COMMAND (shell text) given the word, else
// loginctl or systemctl.
std::vector<std::string> sessionEndArguments(SessionEnd how);

} // namespace tarv
