// Turning a typed directory into a fully qualified one.
#pragma once

#include <string>
#include <string_view>

namespace tarv::setup {

// "~" and "~/..." start at home, anything else not starting with "/" at the current
// directory; "." and ".." elements and doubled slashes are resolved, as the path parsing of a
// desktop does. Never ends in "/" unless it is the root.
std::string qualifyDirectory(std::string_view typed, std::string_view currentDirectory,
                             std::string_view home);

} // namespace tarv::setup
