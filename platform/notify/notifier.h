// The notification port: a short message on the desktop that holds nothing up, for what the user
// should know of but need not answer.
#pragma once

#include <string>

namespace tarv {

struct Notification {
    std::string summary;
    std::string body;
};

class Notifier {
  public:
    virtual ~Notifier();
    // Returns at once; a desktop without a notification server shows nothing.
    virtual void notify(const Notification& notification) = 0;
};

} // namespace tarv
