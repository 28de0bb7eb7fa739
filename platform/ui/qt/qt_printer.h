// The printer port on QPrinter: a CUPS printer, or a PDF file for "pdf:/path.pdf".
#pragma once

#include "platform/ui/printer.h"

#include <string>

namespace tarv::ui {

class QtPrinter final : public Printer {
  public:
    // setting: the user's printer choice ($TARVEX_PRINTER): "pdf:" and a path prints into that
    // PDF file, any other text names a CUPS printer, empty means the CUPS default printer.
    // A PDF file is laid out at pdfDotsPerInch.
    explicit QtPrinter(std::string setting, int pdfDotsPerInch = 300);

    std::unique_ptr<PrinterDevice> openDefaultPrinter() override;

  private:
    std::string m_setting;
    int m_pdfDotsPerInch;
};

} // namespace tarv::ui
