// The clock texts of the main form.
#pragma once

#include <string>

namespace tarv {

// The form's control numbers.
enum class ClockText { Weekday = 182, Date = 183, HourMinute = 184, Seconds = 186, AmPm = 187 };

class ClockDisplay {
  public:
    virtual ~ClockDisplay();
    // The texts are left alone while the form is minimized.
    virtual bool isMinimized() const = 0;
    virtual void setClockText(ClockText which, const std::string& text) = 0;
};

} // namespace tarv
