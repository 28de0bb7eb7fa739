/*
 * Works out the program's directories from the environment, with the user's home as the last
 * resort. Each path is computed afresh on every call, so a changed variable takes effect at the
 * next one. File paths and the default system directory build on the data directory, and an empty
 * string passes through them as the sign that no place was found. Only ensureDataDirectory creates
 * anything, and it turns that empty string into an error.
 */
#include "platform/core/data_directory.h"

#include "platform/core/files.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tarv {

using files::joinPath;

namespace {

// Treats a variable set to nothing like one that is not set, so callers need only test for empty.
// The copy also outlives later changes to the environment.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeDirectory() {
    std::string home = environmentValue("HOME");
    if (!home.empty())
        return home;
    // sysconf returns -1 when the system names no limit; 16384 bytes are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives return value 0 but a null result, so both are tested. pw_dir
    // points into the buffer and is copied into the returned string before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

} // namespace

std::string dataDirectoryPath() {
    std::string explicitDirectory = environmentValue("TARVEX_DATA_DIR");
    if (!explicitDirectory.empty())
        return explicitDirectory;
    // Relative XDG values are to be ignored, as the base-directory rules say.
    std::string dataHome = environmentValue("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.front() == '/')
        return joinPath(dataHome, "tarvex");
    std::string home = homeDirectory();
    if (home.empty())
        return {};
    return joinPath(home, ".local/share/tarvex");
}

Result<std::string> ensureDataDirectory() {
    std::string path = dataDirectoryPath();
    if (path.empty())
        return Error::withMessage("No data directory: neither TARVEX_DATA_DIR nor a home directory is set",
                                  ENOENT);
    // Turns "/data/tarvex//" into "/data/tarvex" but leaves "/" alone. The returned path can
    // therefore differ from that of dataDirectoryPath, which keeps the slashes as set.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (Status made = files::makePrivateDirectory(path); !made)
        return made.error();
    return path;
}

std::string dataFilePath(std::string_view fileName) {
    std::string directory = dataDirectoryPath();
    if (directory.empty())
        return {};
    return joinPath(directory, fileName);
}

// Without its own variable it follows the data directory, so TARVEX_DATA_DIR set to /tmp/a moves
// it to /tmp/a/system.
std::string systemDirectoryPath() {
    std::string explicitDirectory = environmentValue("TARVEX_SYSTEM_DIR");
    if (!explicitDirectory.empty())
        return explicitDirectory;
    std::string directory = dataDirectoryPath();
    if (directory.empty())
        return {};
    return joinPath(directory, "system");
}

} // namespace tarv
