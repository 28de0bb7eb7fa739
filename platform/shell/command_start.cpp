#include "platform/shell/command_start.h"

#include "platform/core/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarv {

namespace {

constexpr std::string_view kBlanks = " \t\n";
// Characters that end a word in the shell's grammar.
constexpr std::string_view kOperators = ";&|<>()";
// Characters after which the word is no longer the literal text of a file name.
constexpr std::string_view kExpanding = "'\"\\$`*?[";
// POSIX sh when PATH is not set.
constexpr const char* kDefaultPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Reserved words and built-ins of /bin/sh (dash, and what POSIX requires of any sh).
constexpr auto kShellWords = std::to_array<std::string_view>(
    {"!",       "{",     "}",     "case",   "do",       "done",   "elif",  "else",  "esac",    "fi",
     "for",     "if",    "in",    "then",   "until",    "while",  ".",     ":",     "break",   "continue",
     "eval",    "exec",  "exit",  "export", "readonly", "return", "set",   "shift", "times",   "trap",
     "unset",   "alias", "bg",    "cd",     "command",  "echo",   "false", "fg",    "getopts", "hash",
     "jobs",    "kill",  "pwd",   "read",   "test",     "[",      "true",  "type",  "ulimit",  "umask",
     "unalias", "wait",  "local", "printf", "fc"});

bool isShellWord(std::string_view word) {
    return std::find(kShellWords.begin(), kShellWords.end(), word) != kShellWords.end();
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

// 0 for an executable file; else what an exec of the path would fail with.
int executableProblem(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOTDIR ? ENOENT : errno;
    if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0)
        return EACCES;
    return 0;
}

bool canEnter(const std::string& directory) {
    struct stat info {};
    return !directory.empty() && stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(directory.c_str(), X_OK) == 0;
}

// A few bytes to the parent from between fork and exec. One write, not files::writeAll, which
// may allocate for its error: a pipe takes fewer than PIPE_BUF bytes whole or not at all.
void writeInChild(int fd, const void* data, std::size_t size) {
    (void)files::retryOnInterrupt([&] { return write(fd, data, size); });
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
    if (directory && chdir(directory) != 0) {
        // Not entered: the program starts where the scheduler runs.
    }
    // Descriptors of ours (the single-copy lock above all) must not live on in the program.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(argv[0], const_cast<char* const*>(argv), environ);
    int error = errno;
    writeInChild(errorFd, &error, sizeof error);
    _exit(127);
}

} // namespace

std::optional<ProgramWord> programWord(std::string_view commandLine) {
    std::size_t position = 0;
    bool assignments = false;
    while (true) {
        position = commandLine.find_first_not_of(kBlanks, position);
        if (position == std::string_view::npos)
            return assignments ? std::optional(ProgramWord{std::string(), false}) : std::nullopt;
        if (kOperators.find(commandLine[position]) != std::string_view::npos)
            return ProgramWord{std::string(), false};
        std::size_t end = position;
        bool checkable = true;
        // The word as the shell hands it to exec once its quotes are removed; a quoted part may
        // hold blanks, and the word runs to the next blank outside quotes.
        std::string unquoted;
        char quote = 0;
        for (; end < commandLine.size(); ++end) {
            char c = commandLine[end];
            if (quote == '\'') {
                if (c == quote)
                    quote = 0;
                else
                    unquoted += c;
                continue;
            }
            if (quote == '"') {
                if (c == quote)
                    quote = 0;
                else if (c == '$' || c == '`' || c == '\\')
                    checkable = false;
                else
                    unquoted += c;
                continue;
            }
            if (kBlanks.find(c) != std::string_view::npos || kOperators.find(c) != std::string_view::npos)
                break;
            if (c == '\\' && end + 1 < commandLine.size()) {
                checkable = false;
                ++end;
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
                continue;
            }
            if (kExpanding.find(c) != std::string_view::npos)
                checkable = false;
            unquoted += c;
        }
        std::string_view word = commandLine.substr(position, end - position);
        position = end;
        if (isAssignment(word)) {
            assignments = true;
            continue;
        }
        // An unclosed quote is the shell's syntax error to report.
        if (word.front() == '~' || quote)
            checkable = false;
        return ProgramWord{checkable ? unquoted : std::string(word), checkable};
    }
}

bool namesProgram(std::string_view word, const std::string& directory) {
    return programProblem(word, directory) == 0;
}

int programProblem(std::string_view word, const std::string& directory) {
    if (word.empty())
        return ENOENT;
    if (isShellWord(word))
        return 0;
    if (word.find('/') != std::string_view::npos) {
        if (word.front() == '/')
            return executableProblem(std::string(word));
        return executableProblem(files::joinPath(directory, word));
    }
    const char* pathVariable = std::getenv("PATH");
    std::string_view path = pathVariable ? pathVariable : kDefaultPath;
    std::size_t start = 0;
    // As the shell: a file found but not executable is remembered while the search goes on.
    int problem = ENOENT;
    while (true) {
        std::size_t colon = path.find(':', start);
        std::string_view element =
            path.substr(start, colon == std::string_view::npos ? colon : colon - start);
        // An empty element is the directory the shell runs in.
        std::string searched = element.empty() ? directory : std::string(element);
        const int found = executableProblem(files::joinPath(searched, word));
        if (found == 0)
            return 0;
        if (found == EACCES)
            problem = EACCES;
        if (colon == std::string_view::npos)
            return problem;
        start = colon + 1;
    }
}

Result<ProcessId> startDetached(const std::vector<std::string>& arguments,
                                const std::string& workingDirectory) {
    if (arguments.empty())
        return Error::withMessage("No program was named", EINVAL);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const char* directory = canEnter(workingDirectory) ? workingDirectory.c_str() : nullptr;

    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0)
        return Error::fromErrno(errno, "pipe");
    // The middle process tells which process the program is; only it knows.
    int processPipe[2];
    if (pipe2(processPipe, O_CLOEXEC) != 0) {
        int error = errno;
        close(errorPipe[0]);
        close(errorPipe[1]);
        return Error::fromErrno(error, "pipe");
    }
    // Two forks: the middle process ends at once and is reaped here, so the program is adopted
    // by init and can never become our zombie, and nothing waits for it.
    pid_t middle = fork();
    if (middle == 0) {
        close(errorPipe[0]);
        pid_t program = fork();
        if (program == 0)
            execInChild(argv.data(), directory, errorPipe[1]);
        if (program > 0)
            writeInChild(processPipe[1], &program, sizeof program);
        _exit(program < 0 ? 1 : 0);
    }
    int forkError = errno;
    close(errorPipe[1]);
    close(processPipe[1]);
    if (middle < 0) {
        close(errorPipe[0]);
        close(processPipe[0]);
        return Error::fromErrno(forkError, "fork");
    }
    int status = 0;
    (void)files::retryOnInterrupt([&] { return waitpid(middle, &status, 0); });
    const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_t program = 0;
    Result<std::size_t> gotProcess = files::readSome(processPipe[0], &program, sizeof program);
    close(processPipe[0]);
    // The pipe closes at the exec; an errno arriving here means the exec failed.
    int execError = 0;
    Result<std::size_t> got = files::readSome(errorPipe[0], &execError, sizeof execError);
    close(errorPipe[0]);
    if (!forked)
        return Error::withMessage(arguments[0] + ": the program could not be started", EAGAIN);
    if (!got)
        return Error::fromErrno(got.error().code, arguments[0]);
    if (*got != 0)
        return Error::fromErrno(*got == sizeof execError ? execError : EIO, arguments[0]);
    const bool known = gotProcess && *gotProcess == sizeof program;
    return known ? static_cast<ProcessId>(program) : ProcessId{0};
}

int commandLineProblem(const std::string& commandLine, const std::string& workingDirectory) {
    std::optional<ProgramWord> word = programWord(commandLine);
    if (!word)
        return ENOENT;
    if (!word->checkable)
        return 0;
    std::string directory = canEnter(workingDirectory) ? workingDirectory : std::string();
    if (directory.empty()) {
        char current[4096];
        if (getcwd(current, sizeof current))
            directory = current;
    }
    return programProblem(word->word, directory);
}

std::uint32_t startShellCommand(const std::string& commandLine, const std::string& workingDirectory,
                                ProcessId* started) {
    if (commandLineProblem(commandLine, workingDirectory) != 0)
        return kStartFileNotFound;
    Result<ProcessId> shell = startDetached({"/bin/sh", "-c", commandLine}, workingDirectory);
    if (!shell)
        return kStartOutOfResources;
    if (started)
        *started = *shell;
    return kStartSucceeded;
}

Result<ChildProcess> spawnShellCommand(const std::string& commandLine, const std::string& workingDirectory,
                                       int outputFd) {
    // posix_spawn shares our memory until the exec instead of copying it as fork does: a start
    // costs the same however large the form's process has grown.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int error = posix_spawn_file_actions_init(&actions); error != 0)
        return Error::fromErrno(error, "posix_spawn");
    if (int error = posix_spawnattr_init(&attributes); error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return Error::fromErrno(error, "posix_spawn");
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    int error = posix_spawnattr_setflags(&attributes,
                                         POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    if (error == 0 && canEnter(workingDirectory))
        error = posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    // Descriptors of ours (the single-copy lock above all) must not live on in the program.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t child = 0;
    if (error == 0) {
        const char* argv[] = {"/bin/sh", "-c", commandLine.c_str(), nullptr};
        error = posix_spawn(&child, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return Error::fromErrno(error, "/bin/sh");
    // The child is not reaped before this, so its pid cannot have been taken by another.
    // Through syscall: glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
    files::FileDescriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    if (pidfd.get() < 0) {
        // Nothing could ever reap it: it goes before it has done anything.
        const int openError = errno;
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        (void)files::retryOnInterrupt([&] { return waitpid(child, nullptr, 0); });
        return Error::fromErrno(openError, "pidfd_open");
    }
    return ChildProcess{static_cast<ProcessId>(child), std::move(pidfd)};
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
