/*
 * Holds the out-of-line definition of the abstract port's virtual destructor.
 */
#include "platform/input/input_port.h"

namespace tarv {

InputPort::~InputPort() = default;

} // namespace tarv
