#include "platform/shell/background_starts.h"

#include "platform/core/poll_event_loop.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace tarv::test {

namespace {

struct Outcome {
    std::uint32_t result = 0;
    ProcessId started = 0;
    std::thread::id thread;
};

TEST(BackgroundStarts, ResultsComeBackOnTheLoopInTheOrderAsked) {
    ScratchDirectory directory;
    const struct {
        std::string command;
        std::uint32_t result;
    } cases[] = {
        {"touch " + directory.file("first"), kStartSucceeded},
        {"'/nonexistent dir/prog' x", kStartFileNotFound},
        {"", kStartFileNotFound},
        {"touch " + directory.file("second"), kStartSucceeded},
    };
    PollEventLoop loop;
    std::vector<Outcome> outcomes;
    {
        BackgroundStarts starts(loop);
        // Two failures stand between two successes, so a result handed back out of turn would not
        // match the case at its index.
        for (const auto& c : cases) {
            starts.start(c.command, directory.path(), [&](std::uint32_t result, ProcessId started) {
                outcomes.push_back({result, started, std::this_thread::get_id()});
            });
        }
        EXPECT_TRUE(outcomes.empty()) << "nothing comes back before the loop runs";
        ASSERT_TRUE(
            waitUntil([&] { return outcomes.size() == std::size(cases); }, [&] { loop.processEvents(10); }));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].command);
        EXPECT_EQ(outcomes[i].result, cases[i].result);
        EXPECT_EQ(outcomes[i].started > 0, cases[i].result == kStartSucceeded);
        EXPECT_EQ(outcomes[i].thread, std::this_thread::get_id()) << "handed on on the loop's thread";
    }
    // A successful start says that the command was started, not that touch has finished, so the
    // file may appear a little later.
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(directory.file("second")); }));
}

TEST(BackgroundStarts, StartsAskedForAreMadeEvenWhenTheStarterGoes) {
    ScratchDirectory directory;
    PollEventLoop loop;
    bool handedOn = false;
    {
        BackgroundStarts starts(loop);
        for (const char* name : {"a", "b", "c"})
            starts.start("touch " + directory.file(name), "",
                         [&](std::uint32_t, ProcessId) { handedOn = true; });
    }
    // The starter was destroyed before the loop had run once. This pass gives a result still
    // queued in the loop the chance to arrive, which would set handedOn.
    loop.processEvents(0);
    EXPECT_FALSE(handedOn) << "no result reaches a starter that is gone";
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(directory.file(name)); })) << name;
}

struct Followed {
    std::optional<StartReport> report;
    std::optional<ProgramEnd> end;
};

// Starts each command followed and runs the loop until every one has reported, and every
// started one has ended.
class FollowedStarts : public ::testing::Test {
  protected:
    std::vector<Followed> run(const std::vector<std::string>& commands) {
        std::vector<Followed> followed(commands.size());
        for (std::size_t i = 0; i < commands.size(); ++i) {
            m_starts.startFollowed(
                {commands[i], m_scratch.path(), outputDirectory()},
                [&followed, i](const StartReport& report) { followed[i].report = report; },
                [&followed, i](const ProgramEnd& end) { followed[i].end = end; });
        }
        auto done = [&] {
            for (const Followed& one : followed) {
                if (!one.report || (startSucceeded(one.report->result) && !one.end))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(waitUntil(done, [&] { m_loop.processEvents(100); }));
        return followed;
    }
    std::string outputDirectory() const { return m_scratch.file("output"); }
    std::vector<std::string> outputFiles() const {
        std::vector<std::string> names;
        if (std::filesystem::exists(outputDirectory())) {
            for (const auto& entry : std::filesystem::directory_iterator(outputDirectory()))
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    ScratchDirectory m_scratch;
    PollEventLoop m_loop;
    BackgroundStarts m_starts{m_loop};
};

TEST_F(FollowedStarts, EachEndComesBackWithItsStatusAndOutput) {
    test::writeBytes(m_scratch.file("not-executable"), {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    const std::string many(5000, 'm');
    const struct {
        std::string command;
        std::string failure;
        std::optional<int> exitStatus;
        std::optional<int> signal;
        std::string output;
    } cases[] = {
        {"echo out; echo err >&2; exit 3", "", 3, std::nullopt, "out\nerr\n"},
        {"true", "", 0, std::nullopt, ""},
        {"kill -KILL $$", "", std::nullopt, 9, ""},
        {"printf '%5000s' '' | tr ' ' m", "", 0, std::nullopt, many.substr(many.size() - kProgramOutputTail)},
        {"cat <&0", "", 0, std::nullopt, ""},
        {"nosuch-program-of-tarvex --x", "No such file or directory", {}, {}, ""},
        {"./not-executable", "Permission denied", {}, {}, ""},
        {"", "No such file or directory", {}, {}, ""},
    };
    std::vector<std::string> commands;
    for (const auto& c : cases)
        commands.push_back(c.command);
    std::vector<Followed> followed = run(commands);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].command);
        const Followed& one = followed[i];
        ASSERT_TRUE(one.report);
        EXPECT_EQ(one.report->failure, cases[i].failure);
        if (!cases[i].failure.empty()) {
            EXPECT_FALSE(startSucceeded(one.report->result));
            EXPECT_FALSE(one.end);
            continue;
        }
        ASSERT_TRUE(one.end);
        EXPECT_EQ(one.end->exitStatus, cases[i].exitStatus);
        EXPECT_EQ(one.end->signal, cases[i].signal);
        EXPECT_EQ(one.end->output, cases[i].output);
        EXPECT_GE(one.end->durationMs, 0);
        // Reaped: no zombie of it is left to wait for.
        EXPECT_EQ(waitpid(one.report->started, nullptr, WNOHANG), -1);
    }
    EXPECT_EQ(outputFiles(), std::vector<std::string>{}) << "each file goes once its end is read";
    EXPECT_EQ(m_starts.followedCount(), 0u);
}

TEST_F(FollowedStarts, AProgramThatLeavesAChildBehindIsFollowedToItsOwnEnd) {
    const std::string pidFile = m_scratch.file("daemon.pid");
    std::vector<Followed> followed = run({"sleep 60 & echo $! > " + pidFile + "; echo parent"});
    ASSERT_TRUE(followed[0].end);
    EXPECT_EQ(followed[0].end->exitStatus, 0);
    EXPECT_EQ(followed[0].end->output, "parent\n");
    const pid_t daemon = std::stoi(test::readText(pidFile));
    EXPECT_EQ(kill(daemon, 0), 0) << "the child still runs";
    kill(daemon, SIGKILL);
}

TEST_F(FollowedStarts, AnOutputFileIsCutBackToItsLastPart) {
    const std::string fifo = m_scratch.file("go-on");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Twice the limit of zeros, then a mark, then it waits to be let go.
    std::optional<ProgramEnd> end;
    std::optional<StartReport> report;
    m_starts.startFollowed(
        {"head -c 2097152 /dev/zero; echo mark; read x < " + fifo, "", outputDirectory()},
        [&](const StartReport& r) { report = r; }, [&](const ProgramEnd& e) { end = e; });
    ASSERT_TRUE(waitUntil([&] { return report.has_value(); }, [&] { m_loop.processEvents(100); }));
    ASSERT_TRUE(startSucceeded(report->result));
    ASSERT_EQ(outputFiles().size(), 1u);
    const std::string file = outputDirectory() + "/" + outputFiles()[0];
    struct stat info {};
    ASSERT_TRUE(waitFor([&] { return stat(file.c_str(), &info) == 0 && info.st_size == 2097152 + 5; }));
    m_starts.boundOutputFiles();
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_LE(static_cast<std::int64_t>(info.st_blocks) * 512, BackgroundStarts::kOutputFileLimit);
    {
        std::ofstream letGo(fifo);
        letGo << "\n";
    }
    ASSERT_TRUE(waitUntil([&] { return end.has_value(); }, [&] { m_loop.processEvents(100); }));
    ASSERT_GE(end->output.size(), 5u);
    EXPECT_EQ(end->output.substr(end->output.size() - 5), "mark\n");
}

} // namespace

} // namespace tarv::test
