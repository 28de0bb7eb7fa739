// Drawing for owner-drawn list items and printed pages: texts at pixel offsets, clipped.
#pragma once

#include "platform/ui/placement.h"

#include <cstdint>
#include <string_view>

namespace tarv::ui {

class Painter {
  public:
    virtual ~Painter();

    // Writes the text with its top-left corner at (x, y), in the current font and colours.
    virtual void drawText(int x, int y, std::string_view text) = 0;
    // The rectangle drawing is clipped to.
    virtual Rect clipBox() const = 0;
    // Replaces the clip rectangle.
    virtual void setClip(const Rect& clip) = 0;
    virtual int textWidth(std::string_view text) const = 0;
    virtual int textHeight(std::string_view text) const = 0;
};

// One item of an owner-drawn list box to be drawn.
struct DrawItem {
    int controlId = 0;
    int index = -1; // -1: the list has no item to draw (an empty list with the focus)
    std::intptr_t data = 0;
    Rect rect;
};

} // namespace tarv::ui
