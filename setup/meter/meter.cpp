/*
 * A progress control that keeps a total and a count done, both set by messages, and turns them
 * into a percentage. Painting and the accessible text both go through percent(), so the number
 * drawn, the bar's length and the text given out agree. The exported functions at the end add the
 * class to a registry and take it out again.
 */
#include "setup/meter/meter.h"

#include <algorithm>
#include <memory>

namespace tarv::meter {

namespace {

constexpr ui::Rgb kBar{0, 0, 128};
constexpr ui::Rgb kBackground{255, 255, 255};
constexpr ui::Rgb kFrame{0, 0, 0};

} // namespace

LResult MeterControl::handleMessage(Message message, WParam wParam, LParam) {
    switch (message) {
    case MTM_SETRANGE:
        m_range = static_cast<unsigned>(wParam);
        return 0;
    case MTM_GETRANGE:
        return static_cast<LResult>(m_range);
    case MTM_SETPOS:
        m_position = static_cast<unsigned>(wParam);
        return 0;
    case MTM_GETPOS:
        return static_cast<LResult>(m_position);
    default:
        return 0;
    }
}

int MeterControl::percent() const {
    if (m_range == 0)
        return 0;
    // A position beyond the range counts as full: 7 of 3 gives 100. The 64-bit type keeps the
    // multiplication by 100 from wrapping for large counts. Division rounds down, so 2 of 3 gives
    // 66.
    std::uint64_t done = std::min(m_position, m_range);
    return static_cast<int>(done * 100 / m_range);
}

std::string MeterControl::accessibleText() const {
    return std::to_string(percent()) + "%";
}

// The percentage sits in the middle, white over the bar and dark over the rest.
void MeterControl::paint(ui::ControlPainter& painter, int width, int height) {
    ui::PixelRect whole{0, 0, width, height};
    painter.fillRect(whole, kBackground);
    // The frame takes one pixel on each side. At width 102 and 50 percent, the bar covers 50
    // pixels from x = 1 and the rest 50 from x = 51.
    int barWidth = (width - 2) * percent() / 100;
    ui::PixelRect bar{1, 1, barWidth, height - 2};
    ui::PixelRect rest{1 + barWidth, 1, width - 2 - barWidth, height - 2};
    painter.fillRect(bar, kBar);
    std::string text = accessibleText();
    painter.setClip(bar);
    // Both passes centre the text in the whole control, so the halves line up where the clip cuts
    // a digit.
    painter.drawCenteredText(whole, text, kBackground);
    painter.setClip(rest);
    painter.drawCenteredText(whole, text, kBar);
    // Without this the frame would be clipped to the rest area.
    painter.clearClip();
    painter.frameRect(whole, kFrame);
}

} // namespace tarv::meter

extern "C" int METERREGISTER(tarv::ui::ControlClasses* classes) {
    // A null registry gives 0, the same answer as a taken name.
    if (!classes)
        return 0;
    return classes->registerClass(tarv::meter::kMeterClass,
                                  [] { return std::make_unique<tarv::meter::MeterControl>(); })
               ? 1
               : 0;
}

extern "C" void METERUNREGISTER(tarv::ui::ControlClasses* classes) {
    if (classes)
        classes->unregisterClass(tarv::meter::kMeterClass);
}
