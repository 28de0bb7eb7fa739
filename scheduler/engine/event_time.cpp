/*
 * Stores a start as form-style fields and converts it from and to the C library's local time. The
 * fields hold a full year, a month from 1 and a 12-hour clock with a PM flag, so both directions
 * shift the values. A separate range check tests a stored start.
 */
#include "scheduler/engine/event_time.h"

#include "platform/core/clock.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/field_archive.h"
#include "scheduler/engine/frequency.h"

namespace tarv {

namespace {
std::unique_ptr<CObject> createEventTime() {
    return std::make_unique<CEventTime>();
}
} // namespace

const RuntimeClass CEventTime::classCEventTime = {"CEventTime", 1, &createEventTime};

CEventTime::~CEventTime() = default;

const RuntimeClass* CEventTime::GetRuntimeClass() const {
    return &classCEventTime;
}

void CEventTime::Serialize(FieldArchive& archive) {
    // This order is the stream layout for both storing and loading, 13 double words or 52 bytes,
    // and differs from the declaration order. Moving a line would misread existing files.
    archive.exchange(m_nYear);
    archive.exchange(m_nMonth);
    archive.exchange(m_nDay);
    archive.exchange(m_nPM);
    archive.exchange(m_nHour);
    archive.exchange(m_nMinute);
    archive.exchange(m_nSecond);
    archive.exchange(m_nFrequency);
    archive.exchange(m_dwWeekdays);
    archive.exchange(m_dwMonths);
    archive.exchange(m_dwDays);
    archive.exchange(m_bHourly);
    archive.exchange(m_bYearly);
}

void CEventTime::SetFromTime(std::time_t time) {
    SetFromFields(localTime(time));
}

void CEventTime::SetFromFields(const std::tm& fields) {
    const TwelveHour hour = To12Hour(fields.tm_hour);
    m_nYear = fields.tm_year + 1900;
    m_nMonth = fields.tm_mon + 1;
    m_nDay = fields.tm_mday;
    m_nHour = hour.hour;
    m_nPM = hour.pm;
    m_nMinute = fields.tm_min;
    m_nSecond = fields.tm_sec;
    // Bits count from zero, so Monday 10 July sets bit 1, bit 6 and bit 9; the due match ANDs
    // these with an event's masks.
    m_dwWeekdays = MaskBit(fields.tm_wday);
    m_dwMonths = MaskBit(fields.tm_mon);
    m_dwDays = MaskBit(fields.tm_mday - 1);
}

std::time_t CEventTime::GetStartTime() const {
    std::tm fields{};
    fields.tm_year = calendarOffset(m_nYear, 1900);
    fields.tm_mon = calendarOffset(m_nMonth, 1);
    fields.tm_mday = m_nDay;
    fields.tm_hour = To24Hour(m_nHour, m_nPM);
    fields.tm_min = m_nMinute;
    fields.tm_sec = m_nSecond;
    // Lets mktime decide whether daylight saving applies; zero would mean standard time and put
    // summer starts an hour off.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

void CEventTime::Reset() {
    *this = CEventTime();
}

std::optional<std::string_view> fieldOutsideItsRange(const CEventTime& time) {
    struct Range {
        std::string_view name;
        std::int32_t value, lowest, highest;
    };
    // The bounds of the form's fields, which is the only place a start comes from.
    const Range ranges[] = {
        {"year", time.m_nYear, 1973, 2037}, {"month", time.m_nMonth, 1, 12},
        {"day", time.m_nDay, 1, 31},        {"hour", time.m_nHour, 1, 12},
        {"minute", time.m_nMinute, 0, 59},  {"second", time.m_nSecond, 0, 59},
        {"AM/PM flag", time.m_nPM, 0, 1},   {"frequency", time.m_nFrequency, FREQ_ONCE, FREQ_YEARLY},
    };
    // The first bad row wins: month 13 with hour 0 reports "month". Day 31 passes in every month.
    for (const Range& range : ranges) {
        if (range.value < range.lowest || range.value > range.highest)
            return range.name;
    }
    return std::nullopt;
}

} // namespace tarv
