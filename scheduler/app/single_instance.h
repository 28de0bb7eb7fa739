// "Another copy is running": exclusive locks on files, released by the system when the holder
// ends, so a crashed copy leaves nothing stale.
#pragma once

#include "platform/core/files.h"

#include <string>
#include <vector>

namespace tarv {

class SingleInstanceLock {
  public:
    // $XDG_RUNTIME_DIR/tarvex.lock for the session, and tarvex.lock in the data directory, which
    // two sessions with their own runtime directories may share.
    static std::vector<std::string> defaultPaths();

    explicit SingleInstanceLock(std::string path);
    explicit SingleInstanceLock(std::vector<std::string> paths = defaultPaths());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another holder has any of the locks, or when any of them cannot be taken at
    // all (then failure() says which file and why); either way none is kept. An unknown state
    // counts as held: two copies on one data directory would save over each other's files.
    bool acquire();
    // Empty after success or when another holder has a lock.
    const std::string& failure() const { return m_failure; }

  private:
    std::vector<std::string> m_paths;
    std::vector<files::FileDescriptor> m_locks;
    std::string m_failure;
};

} // namespace tarv
