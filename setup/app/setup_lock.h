// One installer at a time: an exclusive lock that the system drops when the holder ends.
#pragma once

#include "platform/core/files.h"

#include <string>

namespace tarv::setup {

class SetupLock {
  public:
    // $XDG_RUNTIME_DIR/tarvex-setup.lock, else the same name in the data directory; empty when
    // neither can be named.
    static std::string defaultPath();

    explicit SetupLock(std::string path) : m_path(std::move(path)) {}
    ~SetupLock();
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;

    // False only when another installer holds it; a lock file that cannot be opened at all
    // does not keep setup from running.
    bool acquire();

  private:
    std::string m_path;
    files::FileDescriptor m_lock;
};

} // namespace tarv::setup
