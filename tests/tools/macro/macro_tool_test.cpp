// The tarvex-macro program as a user runs it, on scratch files.
#include "scheduler/app/single_instance.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarv::test {
namespace {

// What one run left behind. A status of -1 means that no exit code was obtained, so it matches
// none that a test expects.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error, so a wrong path shows up as a
// failed comparison.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// tool is started. An existing file is replaced.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class MacroToolTest : public ::testing::Test {
  protected:
    // Runs the tool with the arguments (shell words the test controls) and extra environment.
    ToolRun run(const std::string& arguments, const std::string& environment = "") {
        // Each run overwrites the same two files, so their text is copied into the result before
        // the next run.
        std::string out = m_scratch.file("out");
        std::string err = m_scratch.file("err");
        // Both directories point into the scratch directory, so the tool meets neither the user's
        // own files nor a scheduler running for them. The environment text follows the two
        // settings, so with env a second setting of the same name would win. It and the arguments
        // reach the shell as they are, and a test has to quote them itself.
        std::string command = "env TARVEX_DATA_DIR='" + m_scratch.file("data") + "' XDG_RUNTIME_DIR='" +
                              m_scratch.file("run") + "' " + environment + " '" TARVEX_MACRO_TOOL "' " +
                              arguments + " >'" + out + "' 2>'" + err + "'";
        ToolRun result;
        int status = std::system(command.c_str());
        // system() returns a wait status, not an exit code. The code is taken out only after a
        // normal exit; otherwise the result is -1.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readAll(out);
        result.err = readAll(err);
        return result;
    }
    std::string file(const std::string& name) { return m_scratch.file(name); }
    // Gives the path as one shell word. A name with a single quote in it would end the word early.
    std::string quoted(const std::string& name) { return "'" + file(name) + "'"; }

    test::ScratchDirectory m_scratch;
};

TEST_F(MacroToolTest, CompiledMacrosAreListedShownAndSurviveAnExportAndImport) {
    writeText(file("hello.txt"), "Hello world_enter\n");
    writeText(file("term.txt"), "_execute xterm\n");
    // The first compile creates the macro file and the second adds to it, which gives the numbers
    // #1 and #2 checked below.
    ASSERT_EQ(run("compile " + quoted("hello.txt") + " " + quoted("tarvex.tvm") + " Hello").status, 0);
    ASSERT_EQ(
        run("compile " + quoted("term.txt") + " " + quoted("tarvex.tvm") + " 'Start a terminal'").status, 0);

    ToolRun list = run("list " + quoted("tarvex.tvm"));
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("#1    Hello"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("#2    Start a terminal"), std::string::npos) << list.out;

    // The name is given in lower case and still finds Hello. In the output one newline stands for
    // _enter and the other is the one with which show ends its text.
    ToolRun shown = run("show " + quoted("tarvex.tvm") + " hello");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "Hello world\n\n");
    // The quotes are needed, since the shell would take a bare # as the start of a comment. The
    // command name and its argument are shown three blanks apart, however they were typed.
    EXPECT_EQ(run("show " + quoted("tarvex.tvm") + " '#2'").out, "_execute   xterm\n");

    ASSERT_EQ(run("export " + quoted("tarvex.tvm") + " " + quoted("all.txt")).status, 0);
    ASSERT_EQ(run("import " + quoted("all.txt") + " " + quoted("again.tvm")).status, 0);
    EXPECT_EQ(run("show " + quoted("again.tvm") + " Hello").out, shown.out);
    // Without a target file, export writes to standard output. Comparing that with the first
    // export covers both macros at once, their names as well as their text.
    EXPECT_EQ(run("export " + quoted("again.tvm")).out, readAll(file("all.txt")));
}

TEST_F(MacroToolTest, CompileReplacesTheNamedMacroAndKeepsTheEvents) {
    {
        // Writes an event file by hand that already names the macro Greeting, while no tarvex.tvm
        // exists yet. The compiles then have an event and a comment that they could lose.
        CBaseData data;
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = "Backup";
        event->m_strMacro = "Greeting";
        data.addEvent(std::move(event));
        auto macro = std::make_unique<CMacro>();
        macro->m_strName = "Greeting";
        macro->m_strComment = "says hello";
        macro->m_nSlot = 1;
        data.addMacro(std::move(macro));
        Result<std::vector<std::uint8_t>> stream = writeEventStream(data);
        ASSERT_TRUE(stream);
        writeText(file("tarvex.bin"), std::string(stream->begin(), stream->end()));
    }
    writeText(file("one.txt"), "one");
    writeText(file("two.txt"), "two");
    ASSERT_EQ(run("compile " + quoted("one.txt") + " " + quoted("tarvex.tvm") + " Greeting").status, 0);
    // The name differs from the stored one only in case, so this has to replace the macro and not
    // add a second one.
    ASSERT_EQ(run("compile " + quoted("two.txt") + " " + quoted("tarvex.tvm") + " GREETING").status, 0);

    ToolRun shown = run("show " + quoted("tarvex.tvm") + " Greeting");
    EXPECT_EQ(shown.out, "two\n") << shown.err;
    std::string bytes = readAll(file("tarvex.bin"));
    // The span only borrows bytes, which therefore has to stay alive during the call.
    Result<EventLists> lists = readEventStream(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->events.size(), 1u);
    EXPECT_EQ(lists->events[0]->m_strTitle, "Backup");
    ASSERT_EQ(lists->macros.size(), 1u);
    // The macro keeps its first spelling and its comment, although the last compile named it
    // GREETING.
    EXPECT_EQ(lists->macros[0]->m_strName, "Greeting");
    EXPECT_EQ(lists->macros[0]->m_strComment, "says hello");
    // The first compile's macro was freed, so the list holds one stored macro.
    ToolRun list = run("list " + quoted("tarvex.tvm"));
    // list prints one line for each stored macro, so the newlines are counted.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
}

TEST_F(MacroToolTest, CompileErrorsNameTheFileLineAndColumn) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Lines and columns count from 1. In the second row "def " takes four columns, so the keyword
    // starts at 5. In the third, the letter before _nope is two bytes long but one column wide,
    // which gives column 2, and CR LF ends a single line.
    const Case cases[] = {
        {"_hme", ":1:1: error: not a keyword: \"_hme\"\n"},
        {"abc\ndef _hme x\n", ":2:5: error: not a keyword: \"_hme\"\n"},
        {"ab\r\n\xC3\xA9_nope\r\n", ":2:2: error: not a keyword: \"_nope\"\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        writeText(file("bad.txt"), test.text);
        ToolRun compiled = run("compile " + quoted("bad.txt") + " " + quoted("tarvex.tvm") + " Bad");
        EXPECT_EQ(compiled.status, 1);
        // The whole of standard error is compared, so a second message or a different path would
        // fail the row too.
        EXPECT_EQ(compiled.err, file("bad.txt") + test.error);
        // The rows share one target, so its absence also shows that no earlier row left anything
        // there.
        EXPECT_FALSE(std::filesystem::exists(file("tarvex.tvm")));
    }
    // An export's errors count the lines of the whole file, and nothing is imported.
    writeText(file("all.txt"), "# mine\n@macro Good\nfine\n@end\n@macro Bad\nok\n  _zz\n@end\n");
    ToolRun imported = run("import " + quoted("all.txt") + " " + quoted("tarvex.tvm"));
    EXPECT_EQ(imported.status, 1);
    EXPECT_EQ(imported.err, file("all.txt") + ":7:3: error: not a keyword: \"_zz\" (macro Bad)\n" +
                                "tarvex-macro: 1 macro did not compile; " + file("tarvex.tvm") +
                                " was left as it was\n");
    EXPECT_FALSE(std::filesystem::exists(file("tarvex.tvm")));
}

TEST_F(MacroToolTest, ExitStatusTellsUsageFromFailure) {
    writeText(file("hello.txt"), "hi");
    // Leaves exactly one macro in the file, so '#2' below is a well-formed number that finds
    // nothing.
    ASSERT_EQ(run("compile " + quoted("hello.txt") + " " + quoted("tarvex.tvm") + " Hello").status, 0);
    struct Case {
        std::string arguments;
        int status;
    };
    // Status 2 is for a command line that is wrong in itself, 1 for a good one that cannot be
    // carried out: show without a name gives 2, with an unknown name 1. 65535 is the last value
    // that --macro-timing accepts. The rows that name x expect 2 although no such file was made,
    // so a bad option is reported ahead of a missing file. A number such as '#3' picks a macro for
    // show but is refused as a name by compile.
    const Case cases[] = {
        {"--help", 0},
        {"--version", 0},
        {"", 2},
        {"frobnicate x", 2},
        {"show " + quoted("tarvex.tvm"), 2},
        {"--frob list x", 2},
        {"--timing", 2},
        {"--timing -5 list x", 2},
        {"--macro-timing 65536 list x", 2},
        {"--macro-timing 65535 list " + quoted("tarvex.tvm"), 0},
        {"compile " + quoted("hello.txt") + " " + quoted("tarvex.tvm") + " '#3'", 2},
        {"list " + quoted("missing.tvm"), 1},
        {"list " + quoted("hello.txt"), 1},
        {"show " + quoted("tarvex.tvm") + " Nobody", 1},
        {"show " + quoted("tarvex.tvm") + " '#2'", 1},
        {"compile " + quoted("missing.txt") + " " + quoted("tarvex.tvm") + " X", 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments);
        ToolRun result = run(test.arguments);
        EXPECT_EQ(result.status, test.status) << result.err;
        // Standard error has to be empty exactly when the status is 0, so the help and version
        // texts may not be written there.
        EXPECT_EQ(result.err.empty(), test.status == 0) << result.err;
    }
    EXPECT_EQ(run("--version").out, "tarvex-macro (Tarvex Plus) " TARVEX_VERSION "\n");
}

TEST_F(MacroToolTest, TheSchedulersOwnFilesAreLeftAloneWhileItRuns) {
    std::filesystem::create_directories(file("data"));
    std::filesystem::create_directories(file("run"));
    writeText(file("hello.txt"), "hi");
    const std::string ownFile = "'" + file("data") + "/tarvex.tvm'";
    {
        // Plays the scheduler by holding the lock in the runtime directory that run() passes to
        // the tool. The refusal names the data directory, not the place of the lock.
        SingleInstanceLock running(file("run") + "/tarvex.lock");
        ASSERT_TRUE(running.acquire());
        ToolRun refused = run("compile " + quoted("hello.txt") + " " + ownFile + " Hello");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "tarvex-macro: tarvex is running on " + file("data") +
                                   " and would write over the change; exit it first\n");
        // The refusal has to come before the target is created, not only before it is filled.
        EXPECT_FALSE(std::filesystem::exists(file("data") + "/tarvex.tvm"));
        // Files elsewhere, and reading, are not in its way.
        EXPECT_EQ(run("compile " + quoted("hello.txt") + " " + quoted("other.tvm") + " Hello").status, 0);
        EXPECT_EQ(run("list " + quoted("other.tvm")).status, 0);
    }
    // The lock was given back at the end of the block, and the same command now succeeds.
    EXPECT_EQ(run("compile " + quoted("hello.txt") + " " + ownFile + " Hello").status, 0);
}

TEST_F(MacroToolTest, AnyDirectoryARunningSchedulerHoldsIsLeftAloneWhateverNamesIt) {
    // A scheduler started with TARVEX_DATA_DIR naming "other", while the tool's own is "data".
    std::filesystem::create_directories(file("other"));
    // alias leads to the same directory as other, so a lock found through either path is the same
    // lock.
    std::filesystem::create_directory_symlink(file("other"), file("alias"));
    std::filesystem::create_directories(file("link-lock"));
    // The target of this link is never created. The refusal rests on the lock file being a link,
    // not on somebody holding it.
    std::filesystem::create_symlink(file("elsewhere"), file("link-lock") + "/tarvex.lock");
    writeText(file("hello.txt"), "hi");
    const std::string hello = quoted("hello.txt");
    // This lock lies in the data directory itself, not in the runtime directory as in the test
    // before.
    SingleInstanceLock running(file("other") + "/tarvex.lock");
    ASSERT_TRUE(running.acquire());
    // The held directory is reached by its own path, through the link and through the event file
    // alone, with the macro file elsewhere. Each message repeats the path as it was given, so the
    // second row names alias and not other. The import row passes a text without any @macro block,
    // yet the lock is the only thing reported.
    struct Case {
        std::string arguments;
        std::string refusal;
    } cases[] = {
        {"compile " + hello + " " + quoted("other/tarvex.tvm") + " Hello",
         "tarvex is running on " + file("other") + " and would write over the change; exit it first"},
        {"compile " + hello + " " + quoted("alias/tarvex.tvm") + " Hello",
         "tarvex is running on " + file("alias") + " and would write over the change; exit it first"},
        {"--events " + quoted("other/tarvex.bin") + " compile " + hello + " " + quoted("mine.tvm") + " Hello",
         "tarvex is running on " + file("other") + " and would write over the change; exit it first"},
        {"import " + hello + " " + quoted("other/tarvex.tvm"),
         "tarvex is running on " + file("other") + " and would write over the change; exit it first"},
        {"compile " + hello + " " + quoted("link-lock/tarvex.tvm") + " Hello",
         "cannot take the lock " + file("link-lock") +
             "/tarvex.lock: is a symbolic link, which is not followed"},
    };
    for (const Case& c : cases) {
        ToolRun refused = run(c.arguments);
        EXPECT_EQ(refused.status, 1) << c.arguments;
        EXPECT_EQ(refused.err, "tarvex-macro: " + c.refusal + "\n") << c.arguments;
    }
    // No refused run may have created a macro file or an event file, wherever its target was.
    EXPECT_FALSE(std::filesystem::exists(file("other") + "/tarvex.tvm"));
    EXPECT_FALSE(std::filesystem::exists(file("other") + "/tarvex.bin"));
    EXPECT_FALSE(std::filesystem::exists(file("mine.tvm")));
    EXPECT_FALSE(std::filesystem::exists(file("link-lock") + "/tarvex.tvm"));
    // The same target was refused above only because --events pointed into the held directory.
    // With its event file beside it, the compile goes through while the other lock is still held.
    EXPECT_EQ(run("compile " + hello + " " + quoted("mine.tvm") + " Hello").status, 0)
        << "a macro file and its event file in one free directory take one lock";
}

} // namespace
} // namespace tarv::test
