// The open warning windows as the clock tick sees them.
#pragma once

#include <string>
#include <vector>

namespace tarv {

class CEvent;

class WarningWindows {
  public:
    virtual ~WarningWindows();
    // Titles of the open windows, taken before any of them is ticked.
    virtual std::vector<std::string> openTitles() const = 0;
    // One countdown tick for the window of that title; nothing when it has closed meanwhile.
    virtual void tick(const std::string& title) = 0;
    // Opens a warning window for an event that has come due.
    virtual void open(CEvent& event) = 0;
};

} // namespace tarv
