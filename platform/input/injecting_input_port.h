// The input port of a session whose input only an injector reaches (a Wayland session without
// Xwayland): macros play through the injector, and nothing is recorded, since no protocol lets
// a program see the input meant for others.
#pragma once

#include "platform/input/input_injector.h"
#include "platform/input/input_port_base.h"

#include <memory>

namespace tarv {

class InjectingInputPort final : public InputPortBase {
  public:
    InjectingInputPort(EventLoop& loop, Clock& clock, std::unique_ptr<InputInjector> injector);
    ~InjectingInputPort() override;

    void beep(int) override {}
    bool grabKey(std::uint8_t) override { return false; }
    void releaseKey(std::uint8_t) override {}
    std::string unavailableReason() const override { return m_injector->unavailableReason(); }
    std::string recordingUnavailableReason() const override;

  protected:
    void inject(const EventMsg& event) override { m_injector->inject(event); }
    void flushInjected() override { m_injector->flush(); }
    void playbackStopped() override { m_injector->playbackStopped(); }
    std::size_t injectionRoom(std::chrono::nanoseconds now, std::chrono::nanoseconds& resumeAt) override {
        return m_injector->room(now, resumeAt);
    }

  private:
    std::unique_ptr<InputInjector> m_injector;
};

} // namespace tarv
