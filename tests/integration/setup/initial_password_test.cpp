// The password typed at installation guards the scheduler: the real setup, unattended, from the
// distribution the build lays out, and the scheduler's own loading of it.
#include "scheduler/dialogs/password_file.h"
#include "tests/integration/dde/child_process.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarv::test {

namespace {

namespace fs = std::filesystem;

const std::string kDistribution = TARVEX_DISTRIBUTION_DIR;

TEST(InitialPassword, TheSchedulerAcceptsThePasswordSetupWasGivenUntilItHasItsOwn) {
    tarv::test::ScratchDirectory scratch;
    fs::create_directories(scratch.file("home"));
    setenv("HOME", scratch.file("home").c_str(), 1);
    setenv("TARVEX_DATA_DIR", scratch.file("data").c_str(), 1);
    setenv("TARVEX_SYSTEM_DIR", scratch.file("system").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", scratch.file("home").c_str(), 1);
    const std::string typed = "Tarvex-42\n";
    tarv::test::writeBytes(scratch.file("password"), std::vector<std::uint8_t>(typed.begin(), typed.end()));

    tarv::test::ProgramRun install = tarv::test::runProgram(
        {kDistribution + "/disk1/setup", "--unattended", scratch.file("installed"), "--password-file",
         scratch.file("password"), "--disk", kDistribution + "/disk2"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    tarv::PasswordSettings settings;
    settings.directory = scratch.file("data");
    settings.hashCost = 4;
    tarv::PasswordLoad loaded = tarv::LoadPassword(settings);
    EXPECT_EQ(loaded.notice, "");
    ASSERT_TRUE(loaded.password.isSet());
    EXPECT_TRUE(loaded.password.matches("Tarvex-42"));
    for (const char* other : {"tarvex-42", "Tarvex-4", "Tarvex-42\n", ""})
        EXPECT_FALSE(loaded.password.matches(other)) << other;

    // Once the scheduler keeps a password of its own, the installation's no longer counts.
    tarv::Password changed = loaded.password;
    ASSERT_TRUE(changed.change("changed", settings.hashCost));
    ASSERT_TRUE(tarv::SavePassword(changed, settings));
    tarv::PasswordLoad again = tarv::LoadPassword(settings);
    EXPECT_TRUE(again.password.matches("changed"));
    EXPECT_FALSE(again.password.matches("Tarvex-42"));
    EXPECT_TRUE(fs::exists(scratch.file("data/tarvex.ud1")));
}

} // namespace

} // namespace tarv::test
