// How fast a macro played at full speed may write to the compositor. A compositor that cannot
// hand events on to the receiving client as fast as they come ends that client's connection
// (sway did at about 520,000 events a second, never at 50,000), so writes are paced below that:
// a bucket of events that refills at a steady rate.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarv::wl {

class WritePacer {
  public:
    static constexpr std::int64_t kEventsPerSecond = 40000;
    static constexpr std::size_t kBurst = 256;

    WritePacer(std::int64_t eventsPerSecond = kEventsPerSecond, std::size_t burst = kBurst);

    // Events that may go out at the monotonic time now; 0 sets resumeAt to when one may.
    std::size_t room(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt);
    void spent(std::size_t events);

  private:
    std::chrono::nanoseconds m_interval;
    std::size_t m_burst;
    // When the bucket is empty, the events spent counted: it fills one event per interval after.
    std::chrono::nanoseconds m_emptyAt;
};

} // namespace tarv::wl
