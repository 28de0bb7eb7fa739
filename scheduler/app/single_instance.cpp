#include "scheduler/app/single_instance.h"

#include "platform/core/data_directory.h"
#include "platform/core/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tarv {

namespace {

constexpr std::string_view kLockFileName = "tarvex.lock";

} // namespace

std::vector<std::string> SingleInstanceLock::defaultPaths() {
    std::vector<std::string> paths;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        paths.push_back(files::joinPath(runtime, kLockFileName));
    if (Result<std::string> directory = ensureDataDirectory()) {
        std::string inData = files::joinPath(*directory, kLockFileName);
        // When both directories lead to the same path it is listed once, so acquire does not try
        // to lock one file twice.
        if (std::find(paths.begin(), paths.end(), inData) == paths.end())
            paths.push_back(std::move(inData));
    }
    return paths;
}

SingleInstanceLock::SingleInstanceLock(std::string path) {
    if (!path.empty())
        m_paths.push_back(std::move(path));
}

SingleInstanceLock::SingleInstanceLock(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::acquire() {
    if (!m_locks.empty())
        return true;
    m_failure.clear();
    std::vector<files::FileDescriptor> locks;
    for (const std::string& path : m_paths) {
        if (path.empty())
            continue;
        Result<files::FileDescriptor> lock = files::lockExclusively(path);
        if (lock) {
            locks.push_back(std::move(*lock));
            continue;
        }
        if (lock.error().code != EWOULDBLOCK)
            m_failure = "cannot take the lock " + lock.error().message;
        return false;
    }
    m_locks = std::move(locks);
    return true;
}

} // namespace tarv
