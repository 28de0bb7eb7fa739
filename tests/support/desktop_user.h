// What an end-to-end test sees of the desktop as its user would, through xdotool and
// ImageMagick: the windows shown with a caption, a window's size, a picture of the screen.
#pragma once

#include <string>
#include <vector>

namespace tarv::test {

// The visible windows whose caption is exactly this one, as xdotool names them, oldest first.
std::vector<std::string> visibleWindows(const std::string& caption);
// The first of them, waiting a while for one to show; "" when none does.
std::string firstVisibleWindow(const std::string& caption);

struct WindowSize {
    int width = 0;
    int height = 0;
};
// The window's size in pixels; 0 x 0 when xdotool cannot tell.
WindowSize sizeOf(const std::string& window);

// Saves a picture of the window (of the whole screen when none is named) where TARVEX_SHOTS_DIR
// asks for one, as <name>.png: to look at by eye, and the README's pictures.
void screenshot(const std::string& name, const std::string& window = "");

} // namespace tarv::test
