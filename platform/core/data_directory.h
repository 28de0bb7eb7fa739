// Where the programs keep their files: the data directory and the system directory.
#pragma once

#include "platform/core/result.h"

#include <string>
#include <string_view>

namespace tarv {

// $TARVEX_DATA_DIR, else $XDG_DATA_HOME/tarvex, else ~/.local/share/tarvex. Empty when no home
// directory can be found. Does not touch the file system.
std::string dataDirectoryPath();

// Creates the data directory (and missing parents) with mode 0700 when it does not exist yet.
// Returns its path, or why it cannot be named or created.
Result<std::string> ensureDataDirectory();

// The data directory joined with a file name; empty when the directory cannot be named.
std::string dataFilePath(std::string_view fileName);

// $TARVEX_SYSTEM_DIR, else <data directory>/system.
std::string systemDirectoryPath();

} // namespace tarv
