/*
 * Computes window positions from plain rectangles. Each function copies the window's rectangle and
 * changes its position alone.
 */
#include "platform/ui/placement.h"

namespace tarv::ui {

Rect keptOnScreen(const Rect& window, const Rect& screen, int rightMargin, int bottomMargin) {
    Rect placed = window;
    // With a screen from 0 to 1000 and a margin of 10, a window at 900 that is 200 wide moves to
    // 790.
    if (placed.right() > screen.right())
        placed.x = screen.right() - rightMargin - placed.width;
    if (placed.x < screen.x)
        placed.x = screen.x;
    if (placed.bottom() > screen.bottom())
        placed.y = screen.bottom() - bottomMargin - placed.height;
    if (placed.y < screen.y)
        placed.y = screen.y;
    return placed;
}

Rect centredOver(const Rect& window, const Rect& owner) {
    Rect placed = window;
    // A window larger than its owner sticks out evenly: 300 over 200 starts 50 pixels further
    // left.
    placed.x = owner.x + (owner.width - window.width) / 2;
    placed.y = owner.y + (owner.height - window.height) / 2;
    return placed;
}

Rect inBottomRightCorner(const Rect& window, const Rect& screen, int margin) {
    Rect placed = window;
    placed.x = screen.right() - window.width - margin;
    placed.y = screen.bottom() - window.height - margin;
    return placed;
}

} // namespace tarv::ui
