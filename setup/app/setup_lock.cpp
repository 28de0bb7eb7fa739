#include "setup/app/setup_lock.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace tarv::setup {

std::string SetupLock::defaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return files::joinPath(runtime, "tarvex-setup.lock");
    const char* temporary = std::getenv("TMPDIR");
    return files::joinPath(temporary && *temporary ? temporary : "/tmp",
                           "tarvex-setup-" + std::to_string(::getuid()) + ".lock");
}

SetupLock::~SetupLock() = default;

bool SetupLock::acquire() {
    if (m_lock.get() >= 0)
        return true;
    Result<files::FileDescriptor> lock = files::lockExclusively(m_path);
    if (!lock)
        return lock.error().code != EWOULDBLOCK;
    m_lock = std::move(*lock);
    return true;
}

} // namespace tarv::setup
