/*
 * Checks how the data and system directories are chosen from environment variables and how missing
 * directories are created. Each test changes the variables through a guard whose destructor puts
 * them back, since the environment is shared by the whole process. Tests that create directories
 * point the variables into a scratch directory, so the user's real home stays out of it.
 */
#include "platform/core/data_directory.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tarv::test {

namespace {

// Sets the variables for one test and puts the old values back afterwards.
class Environment {
  public:
    // A null value unsets the variable. The old value is saved before the change, with nullopt for
    // a variable that was not set, which is not the same as one set to an empty string.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment() {
        // Goes backwards because a test may set one name twice. With X saved first and "/blocked"
        // second, restoring in reverse ends on X; going forwards would leave "/blocked" behind.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. If stat
// fails, the check is reported and the zeroed struct gives 0.
mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(DataDirectory, FollowsTheVariablesInOrder) {
    // Null means unset and "" means set but empty; both fall through to the next variable. A
    // relative XDG_DATA_HOME is passed over too, and a trailing slash is not doubled.
    struct Case {
        const char* dataDir;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/tarvex", "/xdg", "/home/u", "/srv/tarvex"},
        {nullptr, "/xdg", "/home/u", "/xdg/tarvex"},
        {"", "/xdg/", "/home/u", "/xdg/tarvex"},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/tarvex"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/tarvex"},
        {nullptr, "", "/home/u/", "/home/u/.local/share/tarvex"},
    };
    for (const Case& c : cases) {
        Environment environment;
        environment.set("TARVEX_DATA_DIR", c.dataDir);
        environment.set("XDG_DATA_HOME", c.xdgDataHome);
        environment.set("HOME", c.home);
        EXPECT_EQ(dataDirectoryPath(), c.expected);
        EXPECT_EQ(dataFilePath("tarvex.bin"), std::string(c.expected) + "/tarvex.bin");
    }
}

TEST(DataDirectory, SystemDirectoryDefaultsBelowTheDataDirectory) {
    Environment environment;
    environment.set("TARVEX_DATA_DIR", "/srv/tarvex");
    environment.set("TARVEX_SYSTEM_DIR", nullptr);
    EXPECT_EQ(systemDirectoryPath(), "/srv/tarvex/system");
    environment.set("TARVEX_SYSTEM_DIR", "/opt/system");
    EXPECT_EQ(systemDirectoryPath(), "/opt/system");
}

TEST(DataDirectory, CreatesMissingDirectoriesPrivateWhateverTheUmask) {
    ScratchDirectory temporary;
    const std::string& root = temporary.path();
    Environment environment;
    environment.set("TARVEX_DATA_DIR", nullptr);
    environment.set("XDG_DATA_HOME", nullptr);
    environment.set("HOME", root.c_str());
    // With no mask, a directory made with a wider mode would show it, so 0700 must come from the
    // code itself. The mask is put back before the first ASSERT, which could leave the test early.
    mode_t oldMask = umask(0);

    auto created = ensureDataDirectory();
    umask(oldMask);
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, root + "/.local/share/tarvex");
    EXPECT_EQ(permissions(*created), 0700u);
    EXPECT_EQ(permissions(root + "/.local"), 0700u);

    chmod(created->c_str(), 0750);
    EXPECT_EQ(ensureDataDirectory().value(), *created);
    EXPECT_EQ(permissions(*created), 0750u) << "an existing directory keeps the mode its owner gave it";
}

// Two obstacles give the same ENOTDIR: a plain file where the directory itself should be, and a
// plain file as its parent.
TEST(DataDirectory, FailsWhenAFileStandsInTheWay) {
    ScratchDirectory temporary;
    const std::string& root = temporary.path();
    std::ofstream(root + "/blocked") << "x";
    Environment environment;
    environment.set("TARVEX_DATA_DIR", (root + "/blocked").c_str());
    Result<std::string> onFile = ensureDataDirectory();
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error().code, ENOTDIR);
    environment.set("TARVEX_DATA_DIR", (root + "/blocked/below").c_str());
    Result<std::string> belowFile = ensureDataDirectory();
    ASSERT_FALSE(belowFile);
    EXPECT_EQ(belowFile.error().code, ENOTDIR);
}

} // namespace

} // namespace tarv::test
