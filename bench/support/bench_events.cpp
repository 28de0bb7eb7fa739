/*
 * Fills a caller's CBaseData with made-up events, either a large mixed list or one event per given
 * moment. Both ways describe the start as StartFields, let BuildPattern turn it into the event's
 * time, and then hand ownership of the event to the list. They only append, so events already
 * there stay. The mixed list depends on nothing but its count and seed, while the other reads its
 * moments in the process's local time zone.
 */
#include "bench/support/bench_events.h"

#include "platform/core/clock.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/frequency.h"
#include "scheduler/engine/recurrence.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

namespace tarv::bench {

void addManyEvents(CBaseData& data, int count, unsigned seed) {
    std::mt19937 random(seed);
    // Each number from 0 to count - 1 occurs once and ends up in the title, which keeps titles
    // distinct while the shuffle mixes their order. count must not be negative, as it becomes the
    // size of the vector.
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), random);
    const char* kinds[] = {"Backup", "report", "Sync", "clean up", "Mail", "archive"};
    std::uniform_int_distribution<int> frequency(0, static_cast<int>(kFrequencyTable.size()) - 1);
    // Days stop at 28 so that every drawn date exists in every month.
    std::uniform_int_distribution<int> month(1, 12), day(1, 28), hour(1, 12), minute(0, 59), half(0, 1);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int number : numbers) {
        auto event = std::make_unique<CEvent>();
        // The remainder picks the kind: number 8 leaves 2 of 6, which gives the title "Sync 8".
        const std::string kind = kinds[static_cast<std::size_t>(number) % std::size(kinds)];
        event->m_strTitle = kind + " " + std::to_string(number);
        // Four letters are enough to cut "clean up" to "clea", so the program path contains no
        // space.
        event->m_strCommand = "/usr/bin/" + kind.substr(0, 4) + " --job " + std::to_string(number);
        event->m_strDescription =
            "Runs the " + kind + " job number " + std::to_string(number) + " of the office";
        // About one event in five gets a macro, and the remainder limits the texts to 256
        // different ones: number 300 gets "macro 44".
        if (percent(random) < 20)
            event->m_strMacro = "macro " + std::to_string(number % 256);
        const StartFields start{2036,         month(random),  day(random),
                                hour(random), minute(random), half(random) ? Meridiem::PM : Meridiem::AM};
        BuildPattern(event->m_time, start, kFrequencyTable[static_cast<std::size_t>(frequency(random))].name);
        event->m_bWarning = percent(random) < 10;
        data.addEvent(std::move(event));
    }
}

void addOnceEvents(CBaseData& data, const std::vector<std::time_t>& moments, const std::string& command) {
    for (std::time_t moment : moments) {
        const std::tm fields = localTime(moment);
        const TwelveHour twelve = To12Hour(fields.tm_hour);
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = "at " + std::to_string(moment);
        event->m_strCommand = command;
        // tm counts years from 1900 and months from 0, so 95 and 6 become 1995 and 7. Seconds are
        // not passed on, which is why the moments must be whole minutes.
        const StartFields start{fields.tm_year + 1900, fields.tm_mon + 1,
                                fields.tm_mday,        twelve.hour,
                                fields.tm_min,         twelve.pm ? Meridiem::PM : Meridiem::AM};
        BuildPattern(event->m_time, start, std::string_view("Once"));
        data.addEvent(std::move(event));
    }
}

} // namespace tarv::bench
