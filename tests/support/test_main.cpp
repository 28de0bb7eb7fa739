// The main of every test program: each runs with a home of its own. HOME and the XDG
// directories point into a private directory made at start and removed at the end, so that what
// a library keeps for the user (Qt's QtProject.conf after a file dialog, its runtime directory)
// never lands in the home of whoever runs the tests. A test that needs other places sets them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/tarvex-home-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("tarvex tests: no home of their own");
        return 1;
    }
    const fs::path home = pattern;
    const struct {
        const char* variable;
        const char* directory;
    } places[] = {
        {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"}, {"XDG_STATE_HOME", ".local/state"},
        {"XDG_CACHE_HOME", ".cache"},   {"XDG_RUNTIME_DIR", "run"},
    };
    setenv("HOME", home.c_str(), 1);
    for (const auto& place : places) {
        fs::create_directories(home / place.directory);
        setenv(place.variable, (home / place.directory).c_str(), 1);
    }
    fs::permissions(home / "run", fs::perms::owner_all);
    // The scheduler's data follows XDG_DATA_HOME unless told otherwise.
    unsetenv("TARVEX_DATA_DIR");

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return result;
}
