#include "scheduler/app/single_instance.h"

#include "platform/core/data_directory.h"
#include "platform/core/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

SingleInstanceLock::~SingleInstanceLock() {
    if (m_fd >= 0)
        close(m_fd);
}

bool SingleInstanceLock::acquire() {
    if (m_fd >= 0)
        return true;
    if (m_path.empty())
        return true;
    int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        return error != EWOULDBLOCK;
    }
    m_fd = fd;
    return true;
}

} // namespace tarv
