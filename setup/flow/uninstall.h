// "setup --uninstall DESTINATION": removes what the manifest in the destination lists.
#pragma once

#include <ostream>
#include <string>

namespace tarv::setup {

// Prints what was removed and what was kept; 0 when nothing failed.
int uninstall(const std::string& destination, std::ostream& out, std::ostream& err);

} // namespace tarv::setup
