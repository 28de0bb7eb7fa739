#include "scheduler/engine/warning_countdown.h"

namespace tarv {

WarningCountdown::Step WarningCountdown::tick() {
    Step step = Step::None;
    if (m_nSnoozeLeft > 0 && --m_nSnoozeLeft == 0) {
        // The fresh count starts with the next tick, so a window that shows again waits its
        // whole 300 ticks (600 after the snooze) before the event runs.
        m_nRunLeft = kTicks;
        step = Step::ShowAgain;
    } else if (m_nRunLeft > 0 && --m_nRunLeft == 0) {
        return Step::Run;
    }
    m_bHighlighted = !m_bHighlighted;
    return step;
}

void WarningCountdown::snooze() {
    m_nSnoozeLeft = kTicks;
    m_nRunLeft = 0;
}

} // namespace tarv
