#include "platform/shell/command_start.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarv {

namespace {

constexpr std::string_view BLANKS = " \t\n";
// Characters that end a word in the shell's grammar.
constexpr std::string_view OPERATORS = ";&|<>()";
// Characters after which the word is no longer the literal text of a file name.
constexpr std::string_view EXPANDING = "'\"\\$`*?[";
// POSIX sh when PATH is not set.
constexpr const char* DEFAULT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Reserved words and built-ins of /bin/sh (dash, and what POSIX requires of any sh).
constexpr auto SHELL_WORDS = std::to_array<std::string_view>(
    {"!",       "{",     "}",     "case",   "do",       "done",   "elif",  "else",  "esac",    "fi",
     "for",     "if",    "in",    "then",   "until",    "while",  ".",     ":",     "break",   "continue",
     "eval",    "exec",  "exit",  "export", "readonly", "return", "set",   "shift", "times",   "trap",
     "unset",   "alias", "bg",    "cd",     "command",  "echo",   "false", "fg",    "getopts", "hash",
     "jobs",    "kill",  "pwd",   "read",   "test",     "[",      "true",  "type",  "ulimit",  "umask",
     "unalias", "wait",  "local", "printf", "fc"});

bool isShellWord(std::string_view word) {
    return std::find(SHELL_WORDS.begin(), SHELL_WORDS.end(), word) != SHELL_WORDS.end();
}

bool isAssignment(std::string_view word) {
    auto equals = word.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    auto isNameChar = [](char c, bool first) {
        return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               (!first && c >= '0' && c <= '9');
    };
    for (std::size_t i = 0; i < equals; ++i) {
        if (!isNameChar(word[i], i == 0))
            return false;
    }
    return true;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string joinPath(std::string_view directory, std::string_view name) {
    if (directory.empty())
        return std::string(name);
    std::string path(directory);
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool canEnter(const std::string& directory) {
    struct stat info {};
    return !directory.empty() && stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(directory.c_str(), X_OK) == 0;
}

void writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Only async-signal-safe calls from here on: the parent may have threads (the UI toolkit's).
[[noreturn]] void execInChild(const char* const* argv, const char* directory, int errorFd) {
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        signal(signalNumber, SIG_DFL);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != STDIN_FILENO) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
    if (directory)
        (void)chdir(directory);
    // Descriptors of ours (the single-copy lock above all) must not live on in the program.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(argv[0], const_cast<char* const*>(argv), environ);
    int error = errno;
    writeAll(errorFd, &error, sizeof error);
    _exit(127);
}

} // namespace

std::optional<ProgramWord> programWord(std::string_view commandLine) {
    std::size_t position = 0;
    bool assignments = false;
    while (true) {
        position = commandLine.find_first_not_of(BLANKS, position);
        if (position == std::string_view::npos)
            return assignments ? std::optional(ProgramWord{std::string(), false}) : std::nullopt;
        if (OPERATORS.find(commandLine[position]) != std::string_view::npos)
            return ProgramWord{std::string(), false};
        std::size_t end = position;
        bool checkable = true;
        // A quoted part may hold blanks; the word then runs to the next blank outside quotes.
        char quote = 0;
        for (; end < commandLine.size(); ++end) {
            char c = commandLine[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (BLANKS.find(c) != std::string_view::npos || OPERATORS.find(c) != std::string_view::npos)
                break;
            if (c == '\\' && end + 1 < commandLine.size()) {
                checkable = false;
                ++end;
                continue;
            }
            if (c == '\'' || c == '"')
                quote = c;
            if (EXPANDING.find(c) != std::string_view::npos)
                checkable = false;
        }
        std::string_view word = commandLine.substr(position, end - position);
        position = end;
        if (isAssignment(word)) {
            assignments = true;
            continue;
        }
        if (word.front() == '~')
            checkable = false;
        return ProgramWord{std::string(word), checkable};
    }
}

bool namesProgram(std::string_view word, const std::string& directory) {
    if (word.empty())
        return false;
    if (isShellWord(word))
        return true;
    if (word.find('/') != std::string_view::npos) {
        if (word.front() == '/')
            return isExecutableFile(std::string(word));
        return isExecutableFile(joinPath(directory, word));
    }
    const char* pathVariable = std::getenv("PATH");
    std::string_view path = pathVariable ? pathVariable : DEFAULT_PATH;
    std::size_t start = 0;
    while (true) {
        std::size_t colon = path.find(':', start);
        std::string_view element =
            path.substr(start, colon == std::string_view::npos ? colon : colon - start);
        // An empty element is the directory the shell runs in.
        std::string searched = element.empty() ? directory : std::string(element);
        if (isExecutableFile(joinPath(searched, word)))
            return true;
        if (colon == std::string_view::npos)
            return false;
        start = colon + 1;
    }
}

bool startDetached(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                   ProcessId* started) {
    if (arguments.empty())
        return false;
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const char* directory = canEnter(workingDirectory) ? workingDirectory.c_str() : nullptr;

    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0)
        return false;
    // The middle process tells which process the program is; only it knows.
    int processPipe[2];
    if (pipe2(processPipe, O_CLOEXEC) != 0) {
        close(errorPipe[0]);
        close(errorPipe[1]);
        return false;
    }
    // Two forks: the middle process ends at once and is reaped here, so the program is adopted
    // by init and can never become our zombie, and nothing waits for it.
    pid_t middle = fork();
    if (middle == 0) {
        close(errorPipe[0]);
        close(processPipe[0]);
        pid_t program = fork();
        if (program == 0)
            execInChild(argv.data(), directory, errorPipe[1]);
        if (program > 0)
            writeAll(processPipe[1], &program, sizeof program);
        _exit(program < 0 ? 1 : 0);
    }
    close(errorPipe[1]);
    close(processPipe[1]);
    if (middle < 0) {
        close(errorPipe[0]);
        close(processPipe[0]);
        return false;
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_t program = 0;
    ssize_t gotProcess;
    while ((gotProcess = read(processPipe[0], &program, sizeof program)) < 0 && errno == EINTR) {
    }
    close(processPipe[0]);
    // The pipe closes at the exec; an errno arriving here means the exec failed.
    int error = 0;
    ssize_t got;
    while ((got = read(errorPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(errorPipe[0]);
    bool ok = forked && got == 0;
    if (ok && started)
        *started = gotProcess == static_cast<ssize_t>(sizeof program) ? static_cast<ProcessId>(program) : 0;
    return ok;
}

std::uint32_t startShellCommand(const std::string& commandLine, const std::string& workingDirectory,
                                ProcessId* started) {
    std::optional<ProgramWord> word = programWord(commandLine);
    if (!word)
        return START_FILE_NOT_FOUND;
    std::string directory = canEnter(workingDirectory) ? workingDirectory : std::string();
    if (directory.empty()) {
        char current[4096];
        if (getcwd(current, sizeof current))
            directory = current;
    }
    if (word->checkable && !namesProgram(word->word, directory))
        return START_FILE_NOT_FOUND;
    if (!startDetached({"/bin/sh", "-c", commandLine}, workingDirectory, started))
        return START_OUT_OF_RESOURCES;
    return START_SUCCEEDED;
}

std::vector<std::string> sessionEndArguments(SessionEnd how) {
    std::string word(sessionEndWord(how));
    const char* command = std::getenv("TARVEX_SESSION_COMMAND");
    if (command && *command)
        return {"/bin/sh", "-c", std::string(command) + " \"$@\"", "sh", word};
    if (how == SessionEnd::Reboot)
        return {"/bin/sh", "-c", "exec systemctl reboot"};
    // An empty session id names the session of the caller.
    const char* session = std::getenv("XDG_SESSION_ID");
    return {"/bin/sh", "-c", "exec loginctl terminate-session \"$1\"", "sh", session ? session : ""};
}

} // namespace tarv
