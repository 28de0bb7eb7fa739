// The program's icon (resource 2).
#pragma once

namespace tarv::res {

// XPM lines, as QPixmap's XPM constructor takes them.
const char* const* tarvexIconXpm();

} // namespace tarv::res
