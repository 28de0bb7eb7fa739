/*
 * Runs real shell commands through BackgroundStarts and a PollEventLoop and checks how the results
 * come back. The callbacks run while the loop processes its events on the test's own thread, so
 * the variables they write need no lock. In both tests the loop is declared before the starter and
 * outlives it. What a command did is read from the files that touch leaves in a scratch directory.
 */
#include "platform/shell/background_starts.h"

#include "platform/core/poll_event_loop.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace

} // namespace tarv::test
