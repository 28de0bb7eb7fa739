// Test doubles for drawing: a painter that records what is drawn and where it is clipped, and
// a printer whose pages are such recordings.
#pragma once

#include "platform/ui/printer.h"

#include <deque>
#include <string>
#include <vector>

namespace tarv::ui {

class RecordingPainter final : public Painter {
  public:
    struct Text {
        int x;
        int y;
        std::string text;
        Rect clip; // the clip in force when it was drawn
    };

    explicit RecordingPainter(Rect box = {0, 0, 1000, 20}, int charWidth = 6, int lineHeight = 13);

    void drawText(int x, int y, std::string_view text) override;
    Rect clipBox() const override { return m_clip; }
    void setClip(const Rect& clip) override { m_clip = clip; }
    int textWidth(std::string_view text) const override;
    int textHeight(std::string_view text) const override;

    // Everything drawn: the painter can draw nothing but texts.
    const std::vector<Text>& texts() const { return m_texts; }
    std::vector<std::string> textStrings() const;

  private:
    Rect m_clip;
    int m_charWidth;
    int m_lineHeight;
    std::vector<Text> m_texts;
};

class RecordingPrinter final : public Printer {
  public:
    struct Job {
        std::string name;
        int dotsPerInch = 300;
        int pageWidth = 2400;
        bool refuse = false;
        std::string refusalAtEnd; // endDocument fails with it when not empty
        bool started = false;
        bool ended = false;
        std::deque<RecordingPainter> pages;
    };

    // A printer of this resolution and page width; none at all when absent() was called.
    RecordingPrinter(int dotsPerInch = 300, int pageWidth = 2400)
        : m_dotsPerInch(dotsPerInch), m_pageWidth(pageWidth) {}
    void absent() { m_absent = true; }
    void refuseJobs() { m_refuse = true; }
    // The jobs print, then the print system does not take them, for this reason.
    void refuseAtEnd(std::string reason) { m_refusalAtEnd = std::move(reason); }

    std::unique_ptr<PrinterDevice> openDefaultPrinter() override;

    const std::deque<Job>& jobs() const { return m_jobs; }
    int opened() const { return m_opened; }

  private:
    int m_dotsPerInch;
    int m_pageWidth;
    bool m_absent = false;
    bool m_refuse = false;
    std::string m_refusalAtEnd;
    int m_opened = 0;
    std::deque<Job> m_jobs;
};

} // namespace tarv::ui
