/*
 * Picks the path of the lock file and takes the lock on it, keeping the descriptor in m_lock so
 * that the lock lasts as long as the object.
 */
#include "setup/app/setup_lock.h"

#include "platform/core/data_directory.h"

#include <cerrno>
#include <cstdlib>

namespace tarv::setup {

namespace {

constexpr std::string_view kLockFileName = "tarvex-setup.lock";

} // namespace

std::string SetupLock::defaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return files::joinPath(runtime, kLockFileName);
    // Not the shared temporary directory: another user could hold a lock there for ever.
    if (Result<std::string> directory = ensureDataDirectory())
        return files::joinPath(*directory, kLockFileName);
    return std::string();
}

SetupLock::~SetupLock() = default;

bool SetupLock::acquire() {
    // A lock already held is kept rather than opened again, and an empty path, which leaves
    // nothing to lock, counts as success.
    if (m_lock.get() >= 0 || m_path.empty())
        return true;
    Result<files::FileDescriptor> lock = files::lockExclusively(m_path);
    if (!lock)
        return lock.error().code != EWOULDBLOCK;
    m_lock = std::move(*lock);
    return true;
}

} // namespace tarv::setup
