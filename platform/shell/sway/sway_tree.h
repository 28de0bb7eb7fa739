// The windows of sway's tree (the get_tree reply), most recently focused first.
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::sway {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct View {
    std::int64_t conId = 0;
    std::int32_t pid = 0;
    std::string appId; // empty for X programs under Xwayland
    bool focused = false;
    // The container on the desktop, and the window's content inside it (borders, title).
    Rect rect;
    Rect windowRect;
};

// Views in the order of sway's focus lists: the focused one first, then the one focused before.
Result<std::vector<View>> parseTree(std::string_view json);

// Whether a run_command reply says every command succeeded.
bool commandsSucceeded(std::string_view json);

} // namespace tarv::sway
