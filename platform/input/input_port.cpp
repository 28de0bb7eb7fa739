#include "platform/input/input_port.h"

namespace tarv {

namespace {
InputPort* g_port = nullptr;
}

InputPort::~InputPort() {
    if (g_port == this)
        g_port = nullptr;
}

InputPort* currentInputPort() {
    return g_port;
}
void setCurrentInputPort(InputPort* port) {
    g_port = port;
}

} // namespace tarv
