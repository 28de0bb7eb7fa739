/*
 * Follows a shell command line from the word that names its program, through the lookup of that
 * word, to a detached process. The fixture provides an executable script, a plain file and a
 * subdirectory, so that lookups and starts can both succeed and fail. A started program is no
 * child of the test, which therefore cannot wait for it and reads its output from a named pipe
 * instead. Opening and reading the pipe can block, so an alarm is set before and cleared after.
 * Changes to the environment last as long as the scope that made them.
 */
#include "platform/shell/command_start.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarv::test {

namespace {

// Gives an environment variable another value for the length of a scope. Two of them in one scope
// are undone in reverse order, as C++ destroys locals.
class ScopedVariable {
  public:
    // A null value removes the variable, which lets a test reach the behaviour for an unset one
    // whatever the caller's environment holds.
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        // getenv returns a pointer into the environment, which setenv may overwrite or free, so
        // the old value is copied into m_old before anything is changed.
        const char* old = std::getenv(name);
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

  private:
    std::string m_name;
    // Empty when the variable was not set at all. That differs from a variable set to an empty
    // string, which the destructor puts back as an empty string.
    std::optional<std::string> m_old;
};

class CommandStartTest : public ::testing::Test {
  protected:
    // The permissions matter: tool.sh can be executed, data.txt can only be read, and sub has
    // execute bits but is a directory, so a lookup that tested the bits alone would accept it.
    void SetUp() override {
        m_directory = m_scratch.path();
        writeFile("tool.sh", "#!/bin/sh\nexit 0\n", 0755);
        writeFile("data.txt", "text\n", 0644);
        ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    }

    std::string path(const std::string& name) const { return m_directory + "/" + name; }

    void writeFile(const std::string& name, const std::string& text, mode_t mode) {
        std::ofstream(path(name)) << text;
        // The umask limits the mode of a file the stream creates, so chmod sets the exact bits.
        // The temporary stream is already closed here, and with it the text is written out.
        chmod(path(name).c_str(), mode);
    }

    // Starts the command with its output going into a pipe file and returns what it wrote.
    // Blocks until the program has written and closed it; the alarm ends a test that hangs.
    std::string startAndCollect(const std::string& command, const std::string& workingDirectory) {
        std::string fifo = path("out.fifo");
        // A test may call this several times, and mkfifo fails when the name already exists.
        unlink(fifo.c_str());
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The redirection is done by the started shell, whose open waits for a reader. The start
        // has to return before that, since the reader is opened only below. The word looked up
        // here is the builtin exec, so the caller's command goes to the shell unchecked.
        EXPECT_TRUE(startSucceeded(startShellCommand("exec >" + fifo + "; " + command, workingDirectory)));
        alarm(20);
        std::ifstream in(fifo);
        std::stringstream collected;
        // Reads to end of file, which comes once every process holding the write end has closed
        // it.
        collected << in.rdbuf();
        alarm(0);
        return collected.str();
    }

    ScratchDirectory m_scratch;
    std::string m_directory;
};

// A word is checkable when its final text is known without the shell: plain text, or quotes that
// need nothing expanded. With a variable, a tilde, a backslash or an open quote the word comes
// back as written and not checkable. Leading assignments are skipped, but "=x" has no name before
// the sign and so is the program itself.
TEST(ProgramWord, FindsTheWordThatNamesTheProgram) {
    struct Case {
        const char* line;
        const char* word; // nullptr: no word at all
        bool checkable;
    } cases[] = {
        {"  xlogo -geometry 10x10", "xlogo", true},
        {"/usr/bin/xterm", "/usr/bin/xterm", true},
        {"FOO=1 BAR_2=x prog arg", "prog", true},
        {"prog;other", "prog", true},
        {"prog|other", "prog", true},
        {"FOO=1", "", false},
        {"=x prog", "=x", true},
        // Quotes are taken off as the shell takes them off, so the word checked is what runs.
        {"'my prog' arg", "my prog", true},
        {"\"my prog\"", "my prog", true},
        {"'/nonexistent dir/prog' x", "/nonexistent dir/prog", true},
        {"/usr/'bin'/\"x\"term", "/usr/bin/xterm", true},
        {"'$HOME/x'", "$HOME/x", true},
        {"\"$HOME\"/x", "\"$HOME\"/x", false},
        {"\"a\\\"b\"", "\"a\\\"b\"", false},
        {"'unclosed prog", "'unclosed prog", false},
        {"my\\ prog", "my\\ prog", false},
        {"$HOME/bin/tool", "$HOME/bin/tool", false},
        {"~/bin/tool", "~/bin/tool", false},
        {"(cd /tmp; ls)", "", false},
        {">out prog", "", false},
        {"", nullptr, false},
        {" \t\n", nullptr, false},
    };
    for (const Case& c : cases) {
        auto word = programWord(c.line);
        // No word at all differs from an empty word: a blank line gives no value, while "FOO=1" or
        // "(cd /tmp; ls)" gives an empty word that cannot be checked.
        if (!c.word) {
            EXPECT_FALSE(word) << c.line;
            continue;
        }
        ASSERT_TRUE(word) << c.line;
        EXPECT_EQ(word->word, c.word) << c.line;
        EXPECT_EQ(word->checkable, c.checkable) << c.line;
    }
}

// A word with a slash is resolved from the given directory, so "./tool.sh" is found in m_directory
// and not in "/". A bare word is a builtin or comes from PATH, so "tool.sh" is not found even in
// the directory that holds it.
TEST_F(CommandStartTest, LooksProgramsUpAsTheShellDoes) {
    struct Case {
        std::string word;
        std::string directory;
        bool found;
    } cases[] = {
        {"cd", "/", true},
        {"exec", "/", true},
        {"sh", "/", true},
        {"no-such-program-of-tarvex", "/", false},
        {path("tool.sh"), "/", true},
        {path("data.txt"), "/", false},
        {path("sub"), "/", false},
        {path("missing"), "/", false},
        {"./tool.sh", m_directory, true},
        {"./tool.sh", "/", false},
        {"tool.sh", m_directory, false},
        {"sub/../tool.sh", m_directory, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesProgram(c.word, c.directory), c.found) << c.word << " in " << c.directory;

    // The leading colon makes the first element of PATH empty.
    ScopedVariable searchPath("PATH", ":/usr/bin:/bin");
    EXPECT_TRUE(namesProgram("tool.sh", m_directory)) << "an empty PATH element is the shell's directory";
}

TEST_F(CommandStartTest, FailsWithoutStartingWhenNoProgramIsNamed) {
    std::string marker = path("started");
    // A shell opens the redirection before it looks for the program, so it would create the marker
    // even for a missing one. In the last line the two quoted parts join into one word,
    // no-such-program-of-tarvex.
    std::vector<std::string> lines = {"",
                                      "   ",
                                      "no-such-program-of-tarvex >" + marker,
                                      path("data.txt") + " >" + marker,
                                      "FOO=1 no-such-program-of-tarvex",
                                      "'/nonexistent dir/prog' x >" + marker,
                                      "\"no-such-program\"'-of-tarvex' >" + marker};
    for (const std::string& line : lines) {
        EXPECT_EQ(startShellCommand(line, std::string()), kStartFileNotFound) << line;
    }
    EXPECT_EQ(access(marker.c_str(), F_OK), -1) << "no shell ran";
    // A quoted program that is there starts as before.
    EXPECT_TRUE(startSucceeded(startShellCommand("'/bin/true' x", std::string())));
}

TEST_F(CommandStartTest, ProgramRunsDetachedWithNothingOfOurs) {
    int leaked = open(path("data.txt").c_str(), O_RDONLY);
    ASSERT_GE(leaked, 0);
    // dup2 leaves close-on-exec off for the new descriptor, so 77 would pass into the program
    // unless the start closes it. The fixed number lets the script ask for it by name.
    ASSERT_GE(dup2(leaked, 77), 0);
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    // The sed removes everything up to the last closing bracket, because the command name in the
    // stat line may itself hold spaces. What is left begins with state, parent, group and session,
    // so $3 is the group and $4 the session.
    std::string output = startAndCollect("set -- $(cat /proc/$$/stat | sed 's/.*) //'); "
                                         "echo \"pid $$ group $3 session $4\"; "
                                         "readlink /proc/$$/fd/0; "
                                         "if [ -e /proc/$$/fd/77 ]; then echo leaked; else echo closed; fi",
                                         std::string());
    close(77);
    close(leaked);

    std::istringstream lines(output);
    std::string pid, group, session, word, standardInput, descriptor;
    lines >> word >> pid >> word >> group >> word >> session >> standardInput >> descriptor;
    // A process whose group and session both equal its own id leads both, which is what setsid
    // gives.
    EXPECT_EQ(group, pid) << output;
    EXPECT_EQ(session, pid) << output;
    EXPECT_NE(std::to_string(getsid(0)), session);
    EXPECT_EQ(standardInput, "/dev/null");
    EXPECT_EQ(descriptor, "closed");

    errno = 0;
    // With WNOHANG, waitpid gives 0 for a running child and a process id for a zombie. Only a
    // process with no children gets -1 with ECHILD.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child of ours is left, running or zombie";
    EXPECT_EQ(errno, ECHILD);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST_F(CommandStartTest, StartsInTheGivenDirectoryWhenItCanBeEntered) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Only the directory that can be entered is used. A missing one, a plain file and an empty
    // name each leave the program in the test's own directory.
    EXPECT_EQ(startAndCollect("pwd", path("sub")), path("sub") + "\n");
    EXPECT_EQ(startAndCollect("pwd", path("missing")), std::string(here) + "\n");
    EXPECT_EQ(startAndCollect("pwd", path("data.txt")), std::string(here) + "\n");
    EXPECT_EQ(startAndCollect("pwd", std::string()), std::string(here) + "\n");
    // The program word is looked up from where the program will run.
    EXPECT_EQ(startAndCollect("./tool.sh && echo ran", m_directory), "ran\n");
}

TEST_F(CommandStartTest, SessionEndsThroughTheConfiguredCommand) {
    {
        ScopedVariable command("TARVEX_SESSION_COMMAND", "/usr/bin/env X=1 my-session-tool");
        // The word after "-c" and its script becomes $0, so "sh" fills that place and "reboot" is
        // the first argument that "$@" passes on. The configured text is parsed by the shell,
        // which is why it may hold options.
        std::vector<std::string> expected = {"/bin/sh", "-c", "/usr/bin/env X=1 my-session-tool \"$@\"", "sh",
                                             "reboot"};
        EXPECT_EQ(sessionEndArguments(SessionEnd::Reboot), expected);
    }
    {
        ScopedVariable command("TARVEX_SESSION_COMMAND", nullptr);
        ScopedVariable session("XDG_SESSION_ID", "c7");
        // The session id travels as $1 and not inside the script text, so the shell does not parse
        // it.
        std::vector<std::string> logout = {"/bin/sh", "-c", "exec loginctl terminate-session \"$1\"", "sh",
                                           "c7"};
        EXPECT_EQ(sessionEndArguments(SessionEnd::Logout), logout);
        EXPECT_EQ(sessionEndArguments(SessionEnd::RestartSession), logout);
        std::vector<std::string> reboot = {"/bin/sh", "-c", "exec systemctl reboot"};
        EXPECT_EQ(sessionEndArguments(SessionEnd::Reboot), reboot);
    }

    std::string fifo = path("session.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (SessionEnd how : {SessionEnd::RestartSession, SessionEnd::Reboot, SessionEnd::Logout}) {
        // A redirection may stand before the arguments, so with "$@" appended this still prints
        // the word into the pipe: for Reboot, the line read below is the word for that ending.
        ScopedVariable command("TARVEX_SESSION_COMMAND", ("printf '%s\\n' >" + fifo).c_str());
        ASSERT_TRUE(startDetached(sessionEndArguments(how), std::string()));
        alarm(20);
        std::ifstream in(fifo);
        std::string word;
        std::getline(in, word);
        alarm(0);
        EXPECT_EQ(word, sessionEndWord(how));
    }
}

TEST_F(CommandStartTest, StartDetachedReportsWhyAProgramCannotBeExecuted) {
    // These are the errors of the exec call itself: no such file, and no permission for both the
    // plain file and the directory. An empty list names nothing to execute and gives EINVAL.
    struct Case {
        std::vector<std::string> arguments;
        int code;
    } cases[] = {
        {{"/nonexistent/shell", "-c", "true"}, ENOENT},
        {{path("data.txt")}, EACCES},
        {{path("sub")}, EACCES},
        {{}, EINVAL},
    };
    for (const Case& c : cases) {
        Result<ProcessId> started = startDetached(c.arguments, std::string());
        ASSERT_FALSE(started) << (c.arguments.empty() ? "no program" : c.arguments[0]);
        EXPECT_EQ(started.error().code, c.code) << started.error().message;
        if (!c.arguments.empty()) {
            EXPECT_NE(started.error().message.find(c.arguments[0]), std::string::npos)
                << started.error().message;
        }
    }
    Result<ProcessId> tool = startDetached({path("tool.sh")}, std::string());
    ASSERT_TRUE(tool) << tool.error().message;
    EXPECT_NE(*tool, ProcessId{0}) << "the program's process is told";
}

} // namespace

} // namespace tarv::test
