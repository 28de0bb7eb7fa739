#include "setup/app/setup_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarv::setup {

std::string SetupLock::defaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/tarvex-setup.lock";
    const char* temporary = std::getenv("TMPDIR");
    return std::string(temporary && *temporary ? temporary : "/tmp") + "/tarvex-setup-" +
           std::to_string(::getuid()) + ".lock";
}

SetupLock::~SetupLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SetupLock::acquire() {
    if (m_fd >= 0)
        return true;
    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        return error != EWOULDBLOCK;
    }
    m_fd = fd;
    return true;
}

} // namespace tarv::setup
