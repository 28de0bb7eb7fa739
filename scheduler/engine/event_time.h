// The start and recurrence pattern of one event, or the calendar fields of the current moment.
#pragma once

#include "scheduler/engine/object.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace tarv {

class CEventTime : public CObject {
  public:
    static const RuntimeClass classCEventTime;

    CEventTime() = default;
    CEventTime(const CEventTime&) = default;
    CEventTime& operator=(const CEventTime&) = default;
    ~CEventTime() override;

    const RuntimeClass* GetRuntimeClass() const override;
    void Serialize(FieldArchive& archive) override;

    // Fills the calendar fields and the three masks from a moment of local time; the flags
    // and the frequency stay as they are.
    void SetFromTime(std::time_t time);
    // The same from calendar fields as localTime gives them.
    void SetFromFields(const std::tm& fields);
    // The absolute time of the start by the local-time conversion.
    std::time_t GetStartTime() const;
    void Reset();

    std::int32_t m_nMonth = 0;
    std::int32_t m_nDay = 0;
    std::int32_t m_nYear = 0;
    std::int32_t m_nHour = 0;
    std::int32_t m_nMinute = 0;
    std::int32_t m_nPM = 0;
    std::int32_t m_nSecond = 0;
    std::uint32_t m_dwWeekdays = 0;
    std::uint32_t m_dwMonths = 0;
    std::uint32_t m_dwDays = 0;
    std::int32_t m_bHourly = 0;
    std::int32_t m_bYearly = 0;
    std::int32_t m_nFrequency = -1;
};

// The name of the first field of a stored start that the form could never have saved ("year",
// "month", ...), or nothing when all lie in their ranges.
std::optional<std::string_view> fieldOutsideItsRange(const CEventTime& time);

} // namespace tarv
