#include "platform/input/injecting_input_port.h"

namespace tarv {

InputInjector::~InputInjector() = default;

InjectingInputPort::InjectingInputPort(EventLoop& loop, Clock& clock, std::unique_ptr<InputInjector> injector)
    : InputPortBase(loop, clock), m_injector(std::move(injector)) {}

InjectingInputPort::~InjectingInputPort() = default;

} // namespace tarv
