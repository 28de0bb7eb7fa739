// libmeter.so: the "meter" progress control. The installer loads the library from its
// source directory and registers the class before it creates its progress dialog.
#pragma once

#include "platform/core/types.h"
#include "platform/ui/control_class.h"

namespace tarv::meter {

inline constexpr const char* kMeterClass = "meter";

// wParam: the total.
inline constexpr Message MTM_SETRANGE = WM_USER;
inline constexpr Message MTM_GETRANGE = WM_USER + 1;
// wParam: the number done.
inline constexpr Message MTM_SETPOS = WM_USER + 2;
inline constexpr Message MTM_GETPOS = WM_USER + 3;

// The control's state and look, apart from any window system.
class MeterControl final : public ui::CustomControl {
  public:
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override;
    void paint(ui::ControlPainter& painter, int width, int height) override;
    std::string accessibleText() const override;

    // Whole percent done, 0 to 100; 0 while the range is 0.
    int percent() const;

  private:
    unsigned m_range = 0;
    unsigned m_position = 0;
};

} // namespace tarv::meter

extern "C" {
// Names of the exports, for dlsym.
#define METER_REGISTER_EXPORT "METERREGISTER"
#define METER_UNREGISTER_EXPORT "METERUNREGISTER"
// 1 when the class was added, 0 when the name was taken.
int METERREGISTER(tarv::ui::ControlClasses* classes);
void METERUNREGISTER(tarv::ui::ControlClasses* classes);
}
