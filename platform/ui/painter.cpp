/*
 * Gives the drawing and printing interfaces their out-of-line destructors.
 */
#include "platform/ui/painter.h"

#include "platform/ui/printer.h"

namespace tarv::ui {

Painter::~Painter() = default;
PrinterDevice::~PrinterDevice() = default;
Printer::~Printer() = default;

} // namespace tarv::ui
