// Feeds arbitrary bytes to the event-file reader. Whatever the stream holds, the minute's due
// check over it must give answers (the sanitizers abort on overflow); what a load accepts must
// write back to a stream that reads the same again.
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/recurrence.h"

#include <cstdlib>
#include <ctime>

using namespace tarv;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// 10 July 1995 9:00, 29 February 2000 23:59 and 31 December 2037 noon, in UTC.
constexpr std::time_t kMoments[] = {805'366'800, 951'868'740, 2'145'873'600};

void dueCheck(const EventLists& lists) {
    for (std::time_t moment : kMoments) {
        CEventTime now;
        now.SetFromTime(moment);
        for (const auto& event : lists.events) {
            (void)IsDue(*event, now, moment);
            (void)event->m_time.GetStartTime();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool utc = [] {
        setenv("TZ", "UTC", 1);
        tzset();
        return true;
    }();
    (void)utc;
    const std::span<const std::uint8_t> bytes(data, size);
    Result<EventLists> stream = readEventStream(bytes);
    if (!stream)
        return 0;
    check(stream->length <= size);
    dueCheck(*stream);

    Result<EventLists> loaded = readEventFile(bytes);
    if (!loaded)
        return 0;
    CBaseData root;
    root.m_events = std::move(loaded->events);
    root.m_macros = std::move(loaded->macros);
    Result<std::vector<std::uint8_t>> written = writeEventStream(root);
    if (!written)
        return 0;
    Result<EventLists> again = readEventFile(*written);
    check(static_cast<bool>(again) && again->length == written->size());
    CBaseData reread;
    reread.m_events = std::move(again->events);
    reread.m_macros = std::move(again->macros);
    Result<std::vector<std::uint8_t>> rewritten = writeEventStream(reread);
    check(static_cast<bool>(rewritten) && *rewritten == *written);
    return 0;
}
