// The Qt window of a control whose class a library registered.
#pragma once

#include "platform/ui/control_class.h"

#include <QWidget>

#include <memory>

namespace tarv::ui {

class QtCustomControl final : public QWidget {
  public:
    QtCustomControl(std::unique_ptr<CustomControl> control, QWidget* parent);

    // Delivers the message and repaints, since it may have changed what the control shows.
    LResult send(Message message, WParam wParam, LParam lParam);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<CustomControl> m_control;
};

} // namespace tarv::ui
