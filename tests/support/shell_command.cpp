/*
 * Runs command lines through popen, or through system where only success matters. Both popen paths
 * share one read loop and differ in what they keep of the errors and the exit status.
 */
#include "tests/support/shell_command.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace tarv::test {

namespace {

std::string readAll(FILE* pipe) {
    std::string text;
    std::array<char, 4096> buffer{};
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), got);
    return text;
}

} // namespace

CommandOutput runCommand(const std::string& commandLine) {
    CommandOutput output;
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    // The pipe is drained before pclose waits: a child blocked on a full pipe would never exit.
    output.text = readAll(pipe);
    int status = pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string capture(const std::string& commandLine) {
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe)
        return std::string();
    std::string text = readAll(pipe);
    pclose(pipe);
    return text;
}

bool run(const std::string& commandLine) {
    return std::system(commandLine.c_str()) == 0;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, escaped and
        // reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace tarv::test
