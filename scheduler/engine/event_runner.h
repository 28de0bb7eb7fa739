// Carries out a run of an event once the clock tick has decided it may happen now.
#pragma once

namespace tarv {

class CEvent;

class EventRunner {
  public:
    virtual ~EventRunner();
    // Special function or command line, its log record and its macro; never held back here.
    virtual void runEvent(CEvent& event) = 0;
};

} // namespace tarv
