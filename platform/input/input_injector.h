// Puts played-back events into the desktop where the port's own display cannot: on Wayland a
// client of the compositor's own protocols, or a portal, does it. A port with an injector plays
// through it and records through whatever else it has (Xwayland's RECORD, or nothing).
#pragma once

#include "platform/input/event_msg.h"

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>

namespace tarv {

class InputInjector {
  public:
    virtual ~InputInjector();

    // The event as the playback procedure handed it out; its time is the tick it was due at.
    virtual void inject(const EventMsg& event) = 0;
    // Sends what inject() kept back, once for the events due together.
    virtual void flush() {}
    // The playback procedure went away: release what the injector still holds down.
    virtual void playbackStopped() {}
    // How many events it takes at the monotonic time now, those injected before counted. An
    // injector that paces its writes answers 0 and sets resumeAt to when it takes more.
    virtual std::size_t room(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) {
        (void)now;
        (void)resumeAt;
        return std::numeric_limits<std::size_t>::max();
    }
    // Why it cannot play, in words for the user; empty when it can.
    virtual std::string unavailableReason() const { return {}; }
};

} // namespace tarv
