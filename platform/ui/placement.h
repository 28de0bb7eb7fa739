// Where windows go on the screen: rectangles in screen pixels and the rules that place a
// window without resizing it.
#pragma once

namespace tarv::ui {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The keep-on-screen routine: a window whose right (bottom) edge lies beyond the screen moves
// left (up) until that edge is the margin inside it, and then, if its left (top) edge has left
// the screen, right (down) to the screen's edge. The size never changes, so a window larger
// than the screen ends at the screen's top-left corner.
Rect keptOnScreen(const Rect& window, const Rect& screen, int rightMargin = 0, int bottomMargin = 0);

// The window centred over another one (its owner).
Rect centredOver(const Rect& window, const Rect& owner);

// The window in the screen's bottom-right corner, margin pixels from the right and bottom edges.
Rect inBottomRightCorner(const Rect& window, const Rect& screen, int margin);

} // namespace tarv::ui
