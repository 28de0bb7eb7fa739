/*
 * Records drawing instead of putting it on a surface, and plays a printer whose pages are such
 * recordings. Opening the printer copies its settings into a new job, and the device returned
 * writes its progress there: the name and start, a painter for each page, then the end. The job
 * belongs to the printer, so it stays readable after the device is gone, but the printer must
 * outlive the device.
 */
#include "platform/ui/scripted/recording_painter.h"

namespace tarv::ui {

RecordingPainter::RecordingPainter(Rect box, int charWidth, int lineHeight)
    : m_clip(box), m_charWidth(charWidth), m_lineHeight(lineHeight) {}

void RecordingPainter::drawText(int x, int y, std::string_view text) {
    m_texts.push_back({x, y, std::string(text), m_clip});
}

int RecordingPainter::textWidth(std::string_view text) const {
    // Counts bytes, not letters: at the default width of 6, "abc" measures 18, and one two-byte
    // UTF-8 letter measures 12.
    return static_cast<int>(text.size()) * m_charWidth;
}

int RecordingPainter::textHeight(std::string_view) const {
    return m_lineHeight;
}

std::vector<std::string> RecordingPainter::textStrings() const {
    std::vector<std::string> strings;
    for (const Text& text : m_texts)
        strings.push_back(text.text);
    return strings;
}

namespace {

class RecordingDevice final : public PrinterDevice {
  public:
    explicit RecordingDevice(RecordingPrinter::Job& job) : m_job(job) {}

    int dotsPerInch() const override { return m_job.dotsPerInch; }
    int pageWidth() const override { return m_job.pageWidth; }
    int textWidth(std::string_view text) const override { return static_cast<int>(text.size()) * 20; }
    int textHeight(std::string_view) const override { return 50; }

    Status startDocument(std::string_view name) override {
        m_job.name = std::string(name);
        m_job.started = !m_job.refuse;
        if (!m_job.started)
            return Error::withMessage("The printer refused the print job");
        return {};
    }
    Painter& startPage() override {
        // The 20 and 50 repeat this device's own text measures, so layout worked out on the device
        // fits the page.
        m_job.pages.emplace_back(Rect{0, 0, m_job.pageWidth, 3300}, 20, 50);
        return m_job.pages.back();
    }
    void endPage() override {}
    Status endDocument() override {
        m_job.ended = true;
        if (!m_job.refusalAtEnd.empty())
            return Error::withMessage(m_job.refusalAtEnd);
        return {};
    }

  private:
    RecordingPrinter::Job& m_job;
};

} // namespace

std::unique_ptr<PrinterDevice> RecordingPrinter::openDefaultPrinter() {
    // Counted before the check, so attempts on an absent printer count too.
    ++m_opened;
    if (m_absent)
        return nullptr;
    // Adding to the end of a deque leaves references to its elements valid, so an earlier device
    // keeps its job when another is opened.
    Job& job = m_jobs.emplace_back();
    job.dotsPerInch = m_dotsPerInch;
    job.pageWidth = m_pageWidth;
    job.refuse = m_refuse;
    job.refusalAtEnd = m_refusalAtEnd;
    return std::make_unique<RecordingDevice>(job);
}

} // namespace tarv::ui
