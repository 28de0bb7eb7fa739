#include "scheduler/app/single_instance.h"

#include "platform/core/data_directory.h"
#include "platform/core/files.h"

#include <cerrno>
#include <cstdlib>

namespace tarv {

namespace {

constexpr std::string_view kLockFileName = "tarvex.lock";

} // namespace

std::string SingleInstanceLock::defaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return files::joinPath(runtime, kLockFileName);
    if (Result<std::string> directory = ensureDataDirectory())
        return files::joinPath(*directory, kLockFileName);
    return std::string();
}

SingleInstanceLock::SingleInstanceLock(std::string path) : m_path(std::move(path)) {}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::acquire() {
    if (m_lock.get() >= 0 || m_path.empty())
        return true;
    Result<files::FileDescriptor> lock = files::lockExclusively(m_path);
    if (!lock)
        return lock.error().code != EWOULDBLOCK;
    m_lock = std::move(*lock);
    return true;
}

} // namespace tarv
