// Test backend of the input port: the test scripts the user's input on virtual time and reads
// back what was injected, what reached the application, the beeps and the key grabs.
#pragma once

#include "platform/core/fake/virtual_time.h"
#include "platform/input/input_port_base.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tarv::fake {

class FakeInputPort final : public InputPortBase {
  public:
    struct Injection {
        EventMsg event;                 // as the playback procedure handed it out
        std::uint32_t tick;             // the tick at which it was injected
        std::chrono::nanoseconds at{0}; // the monotonic clock then
        int flush = 0;                  // the flush that sent it; 0 while not yet sent
    };

    // User input and injections are stamped with the loop's clock.
    explicit FakeInputPort(VirtualEventLoop& loop);

    // The user's input: delivered now, or after delayMs of virtual time. The event's time is
    // set to the tick of delivery, as a display server stamps its events.
    void userInput(EventMsg event);
    void scheduleUserInput(std::uint32_t delayMs, EventMsg event);
    void keyDown(std::uint8_t virtualKey, std::uint8_t scanCode = 0);
    void keyUp(std::uint8_t virtualKey, std::uint8_t scanCode = 0);
    // Ctrl+Break as a keyboard makes it: Ctrl down, Cancel down and up, Ctrl up.
    void ctrlBreak();

    const std::vector<Injection>& injections() const { return m_injections; }
    // Everything that reached the focused application: the user's input that no grab held
    // back, and the injected events.
    const std::vector<EventMsg>& applicationInput() const { return m_application; }
    const std::vector<int>& beeps() const { return m_beeps; }
    const std::set<std::uint8_t>& grabbedKeys() const { return m_grabs; }
    int playbackStops() const { return m_playbackStops; }
    int flushes() const { return m_flushes; }
    void clearCaptures();

    void beep(int alert) override { m_beeps.push_back(alert); }
    bool grabKey(std::uint8_t virtualKey) override;
    void releaseKey(std::uint8_t virtualKey) override { m_grabs.erase(virtualKey); }

    // As a desktop where input cannot work: the port then gives this reason.
    void setUnavailable(std::string reason) { m_unavailable = std::move(reason); }
    std::string unavailableReason() const override { return m_unavailable; }
    // As a desktop where macros play but cannot be recorded.
    void setRecordingUnavailable(std::string reason) { m_recordingUnavailable = std::move(reason); }
    std::string recordingUnavailableReason() const override { return m_recordingUnavailable; }

    // A top-level window appearing or going away.
    void windowCreated(WParam window) { deliverShell(HSHELL_WINDOWCREATED, window); }
    void windowDestroyed(WParam window) { deliverShell(HSHELL_WINDOWDESTROYED, window); }

  protected:
    void inject(const EventMsg& event) override;
    void flushInjected() override;
    void playbackStopped() override { ++m_playbackStops; }

  private:
    std::vector<Injection> m_injections;
    std::vector<EventMsg> m_application;
    std::vector<int> m_beeps;
    std::set<std::uint8_t> m_grabs;
    int m_playbackStops = 0;
    std::string m_unavailable;
    std::string m_recordingUnavailable;
    int m_flushes = 0;
};

} // namespace tarv::fake
