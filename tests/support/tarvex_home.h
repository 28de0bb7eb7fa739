// The places a started tarvex takes from its environment, under a test's own directory: the
// runtime directory (owner only, as XDG asks), the data directory, and a session command
// that does nothing.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace tarv::test {

enum class DataDirectory {
    LeftToTheProgram, // named but not made: the program makes it as for a new user
    Created,          // made with the usual mode
    Private,          // made for the owner only, as the program would
};

inline void prepareTarvexHome(const std::filesystem::path& base, DataDirectory data) {
    namespace fs = std::filesystem;
    fs::create_directory(base / "run");
    fs::permissions(base / "run", fs::perms::owner_all);
    if (data != DataDirectory::LeftToTheProgram)
        fs::create_directories(base / "data");
    if (data == DataDirectory::Private)
        fs::permissions(base / "data", fs::perms::owner_all);
    setenv("TARVEX_DATA_DIR", (base / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
    setenv("TARVEX_SESSION_COMMAND", "/bin/true", 1);
}

} // namespace tarv::test
