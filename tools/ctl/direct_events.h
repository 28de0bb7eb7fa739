// tarvex-ctl without a running tarvex: the event file itself, read and written under the
// data directory's lock, so that no tarvex starts and writes beside it meanwhile.
#pragma once

#include "platform/core/result.h"
#include "scheduler/app/single_instance.h"
#include "scheduler/dialogs/password_file.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_control.h"

#include <memory>
#include <string>

namespace tarv {
class HistoryStore;
}

namespace tarv::ctl {

class DirectEvents {
  public:
    // Takes the lock and reads the event file; fails when a tarvex holds the lock (one this
    // session bus does not reach) or the file cannot be read, and then nothing is changed.
    static Result<std::unique_ptr<DirectEvents>> open(std::vector<std::string> lockPaths, Clock& clock);
    ~DirectEvents();
    DirectEvents(const DirectEvents&) = delete;
    DirectEvents& operator=(const DirectEvents&) = delete;

    EventControl& control() { return *m_control; }

  private:
    DirectEvents(std::vector<std::string> lockPaths, Clock& clock);
    Status load();
    ControlHooks hooks();
    HistoryStore* history(bool create);

    SingleInstanceLock m_lock;
    Clock& m_clock;
    CBaseData m_data;
    PasswordLoad m_password;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<EventControl> m_control;
};

} // namespace tarv::ctl
