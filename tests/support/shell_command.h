// Command lines run by the shell, as the end-to-end tests drive the desktop's own tools.
#pragma once

#include <string>

namespace tarv::test {

// The output of a command line, standard error included, and its exit status.
struct CommandOutput {
    int status = -1;
    std::string text;
};
CommandOutput runCommand(const std::string& commandLine);

// What the command line writes to its standard output; its errors go where the test's go.
std::string capture(const std::string& commandLine);

// Whether the command line ran and exited with 0.
bool run(const std::string& commandLine);

// The text as one word of a shell command line, whatever it holds.
std::string shellQuoted(const std::string& text);

} // namespace tarv::test
