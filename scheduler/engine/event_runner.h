// Carries out a run of an event once the clock tick has decided it may happen now.
#pragma once

#include <ctime>

namespace tarv {

class CEvent;

class EventRunner {
  public:
    virtual ~EventRunner();
    // Special function or command line, its log record and its macro; never held back here.
    virtual void runEvent(CEvent& event) = 0;
    // Around the runs of one due check, which can be many: what the desktop shows does not change
    // for them in between, so a runner may look at it once.
    virtual void beginRuns() {}
    virtual void endRuns() {}
    // The due check has looked at the minute of now (seconds since the epoch).
    virtual void minuteChecked(std::time_t) {}
};

} // namespace tarv
