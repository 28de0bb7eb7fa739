#include "platform/core/data_directory.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarv {

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeDirectory() {
    std::string home = environmentValue("HOME");
    if (!home.empty())
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// mkdir -p, giving every directory it creates the mode 0700 whatever the umask.
bool makeDirectories(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash)))
        return false;
    if (mkdir(path.c_str(), 0700) != 0)
        return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    chmod(path.c_str(), 0700);
    return true;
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

std::optional<std::string> ensureDataDirectory() {
    std::string path = dataDirectoryPath();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!makePrivateDirectory(path))
        return std::nullopt;
    return path;
}

bool makePrivateDirectory(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return !trimmed.empty() && makeDirectories(trimmed);
}

std::string dataFilePath(std::string_view fileName) {
    std::string directory = dataDirectoryPath();
    if (directory.empty())
        return {};
    return joinPath(directory, fileName);
}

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
