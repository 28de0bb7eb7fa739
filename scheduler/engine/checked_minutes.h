// Which wall-clock minutes each due check tests. Across a change of summer time the clock does
// what Debian's cron does: minutes it jumps forward over are tested at the next check, and
// minutes it shows again after turning back are not tested a second time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace tarv {

class CheckedMinutes {
  public:
    // A change of the wall clock by less than this is a daylight-saving change (or a small
    // correction), whose minutes are made up or not repeated; a larger one is a new clock.
    static constexpr std::int64_t kLargestClockChangeMinutes = 3 * 60;

    // For the due check at now: calls test(fields) with the calendar fields of each wall-clock
    // minute to test, in order: minutes skipped since the last check first, then now's own
    // unless the clock showed it already.
    template <typename Test> void advance(std::time_t now, Test test) {
        const Checked minute{static_cast<std::int64_t>(now) / 60, wallClockMinute(now)};
        if (m_lastCheck) {
            const std::int64_t skipped =
                (minute.wall - m_lastCheck->wall) - (minute.absolute - m_lastCheck->absolute);
            if (skipped > 0 && skipped <= kLargestClockChangeMinutes) {
                for (std::int64_t wall = minute.wall - skipped; wall < minute.wall; ++wall)
                    test(wallClockFields(wall));
            }
        }
        const bool repeated = m_lastCheck && minute.wall <= m_latestWallMinute &&
                              m_latestWallMinute - minute.wall < kLargestClockChangeMinutes;
        if (!repeated)
            m_latestWallMinute = minute.wall;
        m_lastCheck = minute;
        if (!repeated)
            test(m_fields);
    }

  private:
    // Whole minutes counted as if the zone were UTC; also keeps now's fields for the test.
    std::int64_t wallClockMinute(std::time_t now);
    static std::tm wallClockFields(std::int64_t wallMinute);

    // The absolute minute of the last check and its wall-clock minute.
    struct Checked {
        std::int64_t absolute;
        std::int64_t wall;
    };
    std::optional<Checked> m_lastCheck;
    std::int64_t m_latestWallMinute = 0;
    std::tm m_fields{};
};

} // namespace tarv
