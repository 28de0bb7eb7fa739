// The recorder's side of a timed pause: told when the pause has lasted its time.
#pragma once

namespace tarv {

class TimedPauseReceiver {
  public:
    virtual ~TimedPauseReceiver();
    // TIMEPAUSEDONE of the recorder library.
    virtual void timePauseDone() = 0;
};

} // namespace tarv
