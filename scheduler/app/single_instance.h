// "Another copy is running": an exclusive lock on a file, released by the system when the
// holder ends, so a crashed copy leaves nothing stale.
#pragma once

#include "platform/core/files.h"

#include <string>

namespace tarv {

class SingleInstanceLock {
  public:
    // The lock file: $XDG_RUNTIME_DIR/tarvex.lock, else tarvex.lock in the data directory.
    static std::string defaultPath();

    explicit SingleInstanceLock(std::string path = defaultPath());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another holder has the lock. A lock file that cannot be opened at all
    // does not keep the program from running.
    bool acquire();

  private:
    std::string m_path;
    files::FileDescriptor m_lock;
};

} // namespace tarv
