// "setup --uninstall DESTINATION": removes what the manifest in the destination lists.
#pragma once

#include "setup/flow/manifest.h"

#include <ostream>
#include <string>
#include <vector>

namespace tarv::setup {

// Prints what was removed and what was kept; 0 when nothing failed or was refused. Only
// what lies in the destination or in one of the other places is removed. The destination is
// taken off the installation list when one is named.
int uninstall(const std::string& destination, const std::vector<std::string>& otherPlaces, std::ostream& out,
              std::ostream& err, const std::string& installationList = std::string());

} // namespace tarv::setup
