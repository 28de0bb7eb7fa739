// The frequency codes of events and their names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tarv {

inline constexpr int FREQ_BIWEEKLY = 0;
inline constexpr int FREQ_DAILY = 1;
inline constexpr int FREQ_HOURLY = 2;
inline constexpr int FREQ_MONTHLY = 3;
inline constexpr int FREQ_WEEKDAYS = 4;
inline constexpr int FREQ_WEEKENDS = 5;
inline constexpr int FREQ_WEEKLY = 6;
inline constexpr int FREQ_YEARLY = 7;
inline constexpr int FREQ_ONCE = -1;

struct FrequencyName {
    std::string_view name;
    int code;
};

// The table in its own order, which decides both look-ups below.
inline constexpr std::array<FrequencyName, 9> kFrequencyTable = {{
    {"Bi-Weekly", FREQ_BIWEEKLY},
    {"Daily", FREQ_DAILY},
    {"Hourly", FREQ_HOURLY},
    {"Monthly", FREQ_MONTHLY},
    {"Weekdays", FREQ_WEEKDAYS},
    {"Weekends", FREQ_WEEKENDS},
    {"Weekly", FREQ_WEEKLY},
    {"Yearly", FREQ_YEARLY},
    {"Once", FREQ_ONCE},
}};

// The order of the form's frequency list.
inline constexpr std::array<std::string_view, 9> kFrequencyListOrder = {
    "Once", "Hourly", "Daily", "Weekdays", "Weekends", "Weekly", "Bi-Weekly", "Monthly", "Yearly"};

// The code of the first table name equal to the text, ignoring ASCII case.
std::optional<int> frequencyCode(std::string_view name);
// The name of the first table row with the code.
std::optional<std::string_view> frequencyName(int code);

} // namespace tarv
