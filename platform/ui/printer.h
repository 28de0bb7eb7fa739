// The printer port: the user's default printer as a device that prints pages of texts.
#pragma once

#include "platform/core/result.h"
#include "platform/ui/painter.h"

#include <memory>
#include <string_view>

namespace tarv::ui {

class PrinterDevice {
  public:
    virtual ~PrinterDevice();

    // Horizontal resolution and page width in device pixels.
    virtual int dotsPerInch() const = 0;
    virtual int pageWidth() const = 0;
    // Measures in the printer's font, before or during the job.
    virtual int textWidth(std::string_view text) const = 0;
    virtual int textHeight(std::string_view text) const = 0;

    // An error, saying why, when the job cannot be started; nothing is printed then.
    [[nodiscard]] virtual Status startDocument(std::string_view name) = 0;
    // The painter for the next page; the first call opens the first page.
    virtual Painter& startPage() = 0;
    virtual void endPage() = 0;
    // Sends the job; an error when it could not be handed to the printer.
    [[nodiscard]] virtual Status endDocument() = 0;
};

class Printer {
  public:
    virtual ~Printer();
    // The default printer, or null when there is none.
    virtual std::unique_ptr<PrinterDevice> openDefaultPrinter() = 0;
};

} // namespace tarv::ui
