/*
 * Draws text and keeps the clip for the Painter interface on a QPainter that the caller owns and
 * must keep alive.
 */
#include "platform/ui/qt/qt_painter.h"

#include "platform/ui/qt/qt_text.h"

#include <algorithm>

namespace tarv::ui {

QRect toQRect(const Rect& rect) {
    // Negative sizes become 0: a width of -3 gives an empty rectangle.
    return QRect(rect.x, rect.y, std::max(0, rect.width), std::max(0, rect.height));
}

Rect fromQRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QtPainter::QtPainter(QPainter& painter, const Rect& box) : m_painter(painter), m_clip(box) {
    m_painter.setClipRect(toQRect(box));
}

void QtPainter::drawText(int x, int y, std::string_view text) {
    QFontMetrics metrics = m_painter.fontMetrics();
    // QPainter places text by its baseline while y is the top of the line: with y 20 and an ascent
    // of 12 it draws at 32.
    m_painter.drawText(QPoint(x, y + metrics.ascent()), toQt(text));
}

void QtPainter::setClip(const Rect& clip) {
    // Kept as given, so clipBox returns even a negative size unchanged.
    m_clip = clip;
    m_painter.setClipRect(toQRect(clip));
}

int QtPainter::textWidth(std::string_view text) const {
    return m_painter.fontMetrics().horizontalAdvance(toQt(text));
}

int QtPainter::textHeight(std::string_view) const {
    return m_painter.fontMetrics().height();
}

} // namespace tarv::ui
