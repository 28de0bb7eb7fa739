/*
 * Hands the port its injector for playback and answers recording queries with one fixed reason.
 */
#include "platform/input/injecting_input_port.h"

namespace tarv {

InputInjector::~InputInjector() = default;

// The injector must not be null: playback and unavailableReason() call straight through it.
InjectingInputPort::InjectingInputPort(EventLoop& loop, Clock& clock, std::unique_ptr<InputInjector> injector)
    : InputPortBase(loop, clock), m_injector(std::move(injector)) {}

InjectingInputPort::~InjectingInputPort() = default;

// Never empty, even when unavailableReason() is because the injector can play.
std::string InjectingInputPort::recordingUnavailableReason() const {
    return "no program may see the keys typed into other programs' windows on a Wayland desktop, and no X "
           "display (Xwayland) runs for X programs";
}

} // namespace tarv
