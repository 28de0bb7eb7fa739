/*
 * Hosts a library's CustomControl in a Qt widget. Messages go through send to the control, which
 * decides what they mean; for painting, the control draws through an adapter that turns its
 * rectangles and colours into Qt's. The accessible name is taken from the control at the start and
 * again after each message, so it follows the control's state.
 */
#include "platform/ui/qt/qt_custom_control.h"

#include "platform/ui/qt/qt_text.h"

#include <QPainter>

namespace tarv::ui {

namespace {

// Beside the text conversion of qt_text.h, which these would hide.
using ui::toQt;

QColor toQt(Rgb colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

QRect toQt(PixelRect rect) {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

class QtControlPainter final : public ControlPainter {
  public:
    explicit QtControlPainter(QPainter& painter) : m_painter(painter) {}

    void fillRect(PixelRect rect, Rgb colour) override { m_painter.fillRect(toQt(rect), toQt(colour)); }
    void frameRect(PixelRect rect, Rgb colour) override {
        m_painter.setPen(toQt(colour));
        m_painter.setBrush(Qt::NoBrush);
        // A one-pixel pen makes drawRect cover one pixel more each way, so a 10 by 10 frame is
        // asked for as 9 by 9 to stay inside rect.
        m_painter.drawRect(QRect(rect.x, rect.y, rect.width - 1, rect.height - 1));
    }
    void drawCenteredText(PixelRect rect, std::string_view text, Rgb colour) override {
        m_painter.setPen(toQt(colour));
        m_painter.drawText(toQt(rect), Qt::AlignCenter, toQt(text));
    }
    void setClip(PixelRect rect) override { m_painter.setClipRect(toQt(rect)); }
    void clearClip() override { m_painter.setClipping(false); }

  private:
    QPainter& m_painter;
};

} // namespace

QtCustomControl::QtCustomControl(std::unique_ptr<CustomControl> control, QWidget* parent)
    : QWidget(parent), m_control(std::move(control)) {
    setAccessibleName(QString::fromStdString(m_control->accessibleText()));
}

LResult QtCustomControl::send(Message message, WParam wParam, LParam lParam) {
    LResult result = m_control->handleMessage(message, wParam, lParam);
    setAccessibleName(QString::fromStdString(m_control->accessibleText()));
    // update only queues a repaint, so several messages in a row can share one.
    update();
    return result;
}

void QtCustomControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtControlPainter controlPainter(painter);
    m_control->paint(controlPainter, width(), height());
}

} // namespace tarv::ui
