// The countdowns of a warning window: how long a snoozed window stays hidden, and how long a
// shown one waits before its event runs by itself. One step per tick of the main form's timer.
#pragma once

namespace tarv {

class WarningCountdown {
  public:
    static constexpr int kTicks = 300;

    enum class Step {
        None,      // keep counting
        ShowAgain, // the snooze is over: show the window in its normal state
        Run,       // nobody answered: run the event and close the window
    };

    // Ticks until a snoozed window shows again; 0 = not snoozing.
    int m_nSnoozeLeft = 0;
    // Ticks until the event runs by itself; 0 = not counting.
    int m_nRunLeft = kTicks;
    // Caption highlight, toggled on every tick that leaves the window open.
    bool m_bHighlighted = false;

    Step tick();
    void snooze();
};

} // namespace tarv
