// The password file: the hashed record, the older scrambled form, the installation's password,
// and files that cannot be used.
#include "scheduler/dialogs/password_file.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarv::test {
namespace {

// Writes password files into a scratch directory, loads them with LoadPassword, and checks which
// password guards and what notice comes with it. The later tests go the other way: they change a
// Password in memory, store it with SavePassword and load it again. Both directions work from one
// PasswordSettings, so its directory, hash cost and scramble key have to be set before the call
// that uses them.
constexpr int kTestCost = 4;

// Google Test builds a new fixture for each test, so a changed setting does not carry over to the
// next.
class PasswordFileTest : public ::testing::Test {
  protected:
    PasswordFileTest() {
        settings.directory = scratch.path();
        // The cost is an exponent in bcrypt: 4 means 16 rounds, which keeps the many hashes here
        // quick.
        settings.hashCost = kTestCost;
    }

    void writeFile(const std::string& path, const std::string& bytes) {
        writeBytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    std::string hashedRecord(const std::string& text) {
        return password::encodeRecord(*password::hash(text, kTestCost));
    }
    // The older form: the text, a NUL, and meaningless bytes up to 64, scrambled.
    std::string scrambledRecord(const std::string& text, std::uint8_t key = kDefaultScrambleKey) {
        // "Old Pass" has 8 characters, so the NUL makes 9 and 55 fillers bring it to 64; 63
        // characters and the NUL need none. The filler is not zero, so a loader that reads past
        // the NUL gets a wrong password.
        std::string buffer = text;
        buffer.push_back('\0');
        while (buffer.size() < 64)
            buffer.push_back('x');
        return scramblePasswordBuffer(buffer, key);
    }

    ScratchDirectory scratch;
    PasswordSettings settings;
};

TEST_F(PasswordFileTest, WithoutFilesNothingIsGuarded) {
    PasswordLoad load = LoadPassword(settings);
    EXPECT_FALSE(load.password.isSet());
    // With no password set even the empty text does not match, so a caller has to ask isSet before
    // it refuses anyone.
    EXPECT_FALSE(load.password.matches(""));
    EXPECT_EQ(load.notice, "");
}

TEST_F(PasswordFileTest, TheFileWinsOverTheInstallationsPassword) {
    struct Case {
        const char* name;
        std::optional<std::string> current;
        std::optional<std::string> initial;
        std::optional<std::string> accepted; // nothing: nothing is guarded
        std::string refused;
    };
    const Case cases[] = {
        {"hashed file", hashedRecord("Secret"), std::nullopt, "Secret", "secret"},
        {"scrambled file", scrambledRecord("Old Pass"), std::nullopt, "Old Pass", "old pass"},
        {"empty scrambled password", scrambledRecord(""), hashedRecord("Setup"), std::nullopt, ""},
        {"installation only", std::nullopt, hashedRecord("Setup"), "Setup", "setup"},
        {"both", hashedRecord("Changed"), hashedRecord("Setup"), "Changed", "Setup"},
        {"63 characters", scrambledRecord(std::string(63, 'p')), std::nullopt, std::string(63, 'p'),
         std::string(62, 'p')},
    };
    // An empty password in the file turns the guard off: the third row has the installation's
    // password at hand and still expects isSet to be false. The refused text is tried just where a
    // password is expected.
    for (const Case& c : cases) {
        // The rows share one directory, so both files go first; remove does not mind a file that
        // is not there.
        std::filesystem::remove(settings.passwordPath());
        std::filesystem::remove(settings.initialPasswordPath());
        if (c.current)
            writeFile(settings.passwordPath(), *c.current);
        if (c.initial)
            writeFile(settings.initialPasswordPath(), *c.initial);
        PasswordLoad load = LoadPassword(settings);
        EXPECT_EQ(load.notice, "") << c.name;
        EXPECT_EQ(load.password.isSet(), c.accepted.has_value()) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(load.password.matches(*c.accepted)) << c.name;
            EXPECT_FALSE(load.password.matches(c.refused)) << c.name;
        }
    }
}

TEST_F(PasswordFileTest, AFileThatCannotBeUsedCountsAsMissingAndSaysSo) {
    const std::string path = settings.passwordPath();
    struct Case {
        const char* name;
        std::string bytes;
        bool usable;
    };
    const Case cases[] = {
        {"63 bytes", hashedRecord("Secret").substr(0, 63), false},
        {"64 bytes", hashedRecord("Secret"), true},
        {"longer: its first 64 bytes", hashedRecord("Secret") + "trailing", true},
        {"64 scrambled bytes without a NUL",
         scramblePasswordBuffer(std::string(64, 'p'), kDefaultScrambleKey), false},
        {"empty", "", false},
    };
    // The same files meet two fallbacks, the installation's password or no guard at all. That is
    // why withInitial is also the expected value in the checks below.
    for (bool withInitial : {false, true}) {
        std::filesystem::remove(settings.initialPasswordPath());
        if (withInitial)
            writeFile(settings.initialPasswordPath(), hashedRecord("Setup"));
        // A hashed record cut to 63 bytes is refused, while bytes after the 64th are ignored. The
        // 64 scrambled letters leave no room for the NUL that ends the text, so they are refused
        // too.
        for (const Case& c : cases) {
            writeFile(path, c.bytes);
            PasswordLoad load = LoadPassword(settings);
            SCOPED_TRACE(std::string(c.name) + (withInitial ? ", with the installation's password" : ""));
            if (c.usable) {
                EXPECT_EQ(load.notice, "");
                EXPECT_TRUE(load.password.matches("Secret"));
                continue;
            }
            EXPECT_EQ(load.password.isSet(), withInitial);
            EXPECT_EQ(load.password.matches("Setup"), withInitial);
            EXPECT_EQ(load.notice, "The password file\n" + path + "\nis damaged and was not used: " +
                                       (withInitial ? "the password chosen at installation applies."
                                                    : "deleting and editing are not guarded by a password."));
        }
    }
}

TEST_F(PasswordFileTest, ADamagedInstallationFileIsReportedToo) {
    // The prefix is that of a hashed record, but 9 bytes are far from the 64 it needs.
    writeFile(settings.initialPasswordPath(), "$2b$short");
    PasswordLoad load = LoadPassword(settings);
    EXPECT_FALSE(load.password.isSet());
    EXPECT_EQ(load.notice,
              "The password file\n" + settings.initialPasswordPath() + "\nis damaged and was not used.");

    // An unreadable file (a directory here) is not a missing one.
    std::filesystem::remove(settings.initialPasswordPath());
    std::filesystem::create_directory(settings.passwordPath());
    load = LoadPassword(settings);
    EXPECT_FALSE(load.password.isSet());
    EXPECT_NE(load.notice.find("could not be read"), std::string::npos) << load.notice;
}

TEST_F(PasswordFileTest, TheScrambleKeyIsASetting) {
    writeFile(settings.passwordPath(), scrambledRecord("Keyed", 0x21));
    // The default key unscrambles the same bytes into something else, so the text does not match
    // until the setting agrees with the key used for writing.
    EXPECT_FALSE(LoadPassword(settings).password.matches("Keyed"));
    settings.scrambleKey = 0x21;
    EXPECT_TRUE(LoadPassword(settings).password.matches("Keyed"));
}

TEST_F(PasswordFileTest, SavingWritesSixtyFourPrivateBytesThatHoldNoPassword) {
    writeFile(settings.passwordPath(), scrambledRecord("Old Pass"));
    Password password = LoadPassword(settings).password;
    for (const std::string& text : {std::string("Open Sesame"), std::string(63, 'z')}) {
        // This touches the Password in memory; the file keeps its former contents until
        // SavePassword runs.
        ASSERT_TRUE(password.change(text, kTestCost));
        ASSERT_TRUE(SavePassword(password, settings));
        std::string bytes = readText(settings.passwordPath());
        EXPECT_EQ(bytes.size(), 64u) << text.size();
        EXPECT_EQ(bytes.find(text), std::string::npos) << "the file holds a hash, never the password";
        EXPECT_EQ(bytes.substr(0, 4), "$2b$");
        struct stat info {};
        ASSERT_EQ(stat(settings.passwordPath().c_str(), &info), 0);
        // The mask drops the file type bits; 0600 lets the owner read and write and shuts out
        // group and others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        Password loaded = LoadPassword(settings).password;
        EXPECT_TRUE(loaded.matches(text));
        EXPECT_FALSE(loaded.matches("Old Pass"));
    }
    EXPECT_FALSE(password.change("", kTestCost)) << "an empty password is never set";
    // The refused change leaves the last password from the loop in force.
    EXPECT_TRUE(password.matches(std::string(63, 'z')));
}

TEST_F(PasswordFileTest, SavingIntoAMissingDirectoryFails) {
    Password password;
    ASSERT_TRUE(password.change("Secret", kTestCost));
    settings.directory = scratch.file("missing");
    // Saving does not create the directory; it reports the failure by returning false.
    EXPECT_FALSE(SavePassword(password, settings));
}

} // namespace
} // namespace tarv::test
