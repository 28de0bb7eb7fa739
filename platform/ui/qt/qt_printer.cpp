#include "platform/ui/qt/qt_printer.h"

#include "platform/ui/qt/qt_painter.h"
#include "platform/ui/qt/qt_text.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <optional>

namespace tarv::ui {

namespace {

constexpr std::string_view kPdfPrefix = "pdf:";
// The same face on every printer, so a printed log looks alike wherever it comes out.
constexpr int kPrintPointSize = 10;

enum class Destination { PdfFile, CupsQueue };

// The print system's answer to the job just handed over, without the closing full stop the
// dialog adds itself.
std::string cupsRefusal() {
    std::string reason = cupsLastErrorString() ? cupsLastErrorString() : "";
    while (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return reason.empty() ? "The printer refused the print job"
                          : "The printer refused the print job: " + reason;
}

class QtPrinterDevice final : public PrinterDevice {
  public:
    QtPrinterDevice(std::unique_ptr<QPrinter> printer, Destination destination)
        : m_printer(std::move(printer)), m_destination(destination) {
        m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        m_font.setStyleHint(QFont::SansSerif);
        m_font.setPointSize(kPrintPointSize);
    }
    ~QtPrinterDevice() override {
        if (m_painter.isActive())
            m_painter.end();
    }

    int dotsPerInch() const override { return m_printer->resolution(); }
    int pageWidth() const override { return m_printer->width(); }
    int textWidth(std::string_view text) const override { return metrics().horizontalAdvance(toQt(text)); }
    int textHeight(std::string_view) const override { return metrics().height(); }

    Status startDocument(std::string_view name) override {
        m_printer->setDocName(toQt(name));
        if (!m_painter.begin(m_printer.get())) {
            if (m_destination == Destination::PdfFile)
                return Error::withMessage("Cannot write the file " +
                                          m_printer->outputFileName().toStdString());
            return Error::withMessage("The printer refused the print job");
        }
        m_painter.setFont(m_font);
        m_painter.setPen(Qt::black);
        return {};
    }

    Painter& startPage() override {
        if (m_pages++ > 0)
            m_printer->newPage();
        m_pagePainter.emplace(m_painter, Rect{0, 0, m_printer->width(), m_printer->height()});
        return *m_pagePainter;
    }

    void endPage() override { m_pagePainter.reset(); }

    Status endDocument() override {
        if (!m_painter.isActive())
            return Error::withMessage("The print job was not started");
        if (!m_painter.end() || m_printer->printerState() == QPrinter::Error)
            return Error::withMessage("The print job could not be sent to the printer");
        // Qt hands the finished job to CUPS while the painter ends, on this thread, and drops
        // the answer; a queue that does not accept jobs would otherwise lose it unnoticed.
        if (m_destination == Destination::CupsQueue && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
            return Error::withMessage(cupsRefusal());
        return {};
    }

  private:
    QFontMetrics metrics() const { return QFontMetrics(m_font, m_printer.get()); }

    std::unique_ptr<QPrinter> m_printer;
    Destination m_destination;
    QFont m_font;
    QPainter m_painter;
    std::optional<QtPainter> m_pagePainter;
    int m_pages = 0;
};

} // namespace

QtPrinter::QtPrinter(std::string setting, int pdfDotsPerInch)
    : m_setting(std::move(setting)), m_pdfDotsPerInch(pdfDotsPerInch) {}

std::unique_ptr<PrinterDevice> QtPrinter::openDefaultPrinter() {
    if (std::string_view(m_setting).substr(0, kPdfPrefix.size()) == kPdfPrefix) {
        std::string path = m_setting.substr(kPdfPrefix.size());
        if (path.empty())
            return nullptr;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(path));
        printer->setResolution(m_pdfDotsPerInch);
        // A file has no unprintable edge: device pixels start at the corner of the paper.
        printer->setFullPage(true);
        return std::make_unique<QtPrinterDevice>(std::move(printer), Destination::PdfFile);
    }
    QPrinterInfo info = m_setting.empty() ? QPrinterInfo::defaultPrinter()
                                          : QPrinterInfo::printerInfo(QString::fromStdString(m_setting));
    if (info.isNull())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // The queue's own paper, not the desktop locale's: a page laid out for another size would
    // be shifted or scaled onto the paper by the print system.
    if (info.defaultPageSize().isValid())
        printer->setPageSize(info.defaultPageSize());
    return std::make_unique<QtPrinterDevice>(std::move(printer), Destination::CupsQueue);
}

} // namespace tarv::ui
