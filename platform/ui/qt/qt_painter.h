// The ui port's painter on a QPainter: list items on screen and printed pages.
#pragma once

#include "platform/ui/painter.h"

#include <QFontMetrics>
#include <QPainter>

namespace tarv::ui {

class QtPainter final : public Painter {
  public:
    // Draws within the box, which is also the first clip.
    QtPainter(QPainter& painter, const Rect& box);

    void drawText(int x, int y, std::string_view text) override;
    Rect clipBox() const override { return m_clip; }
    void setClip(const Rect& clip) override;
    int textWidth(std::string_view text) const override;
    int textHeight(std::string_view text) const override;

  private:
    QPainter& m_painter;
    Rect m_clip;
};

QRect toQRect(const Rect& rect);
Rect fromQRect(const QRect& rect);

} // namespace tarv::ui
