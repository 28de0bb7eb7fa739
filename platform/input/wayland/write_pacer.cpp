/*
 * Keeps the bucket as one time stamp, the moment it was empty: room() divides the time since then
 * by the interval, and spent() moves the stamp forward.
 */
#include "platform/input/wayland/write_pacer.h"

#include <algorithm>
#include <limits>

namespace tarv::wl {

WritePacer::WritePacer(std::int64_t eventsPerSecond, std::size_t burst)
    : m_interval(std::chrono::nanoseconds(1000000000LL / std::max<std::int64_t>(1, eventsPerSecond))),
      m_burst(burst), m_emptyAt(std::chrono::nanoseconds::min() / 2) {}

std::size_t WritePacer::room(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) {
    // At the default rate, idling longer than 256 * 25 µs = 6.4 ms earns nothing more.
    m_emptyAt = std::max(m_emptyAt, now - m_interval * static_cast<std::int64_t>(m_burst));
    const auto filled = static_cast<std::size_t>((now - m_emptyAt) / m_interval);
    if (filled == 0)
        resumeAt = m_emptyAt + m_interval;
    return filled;
}

void WritePacer::spent(std::size_t events) {
    m_emptyAt += m_interval * static_cast<std::int64_t>(events);
}

} // namespace tarv::wl
