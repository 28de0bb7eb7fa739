// The macro file: one client's store header, slot table and macro blocks, little-endian.
#pragma once

#include "platform/core/result.h"
#include "recorder/store/macro_store.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv::rec {

// Writes the client's store to path (mode 0600: macros may hold typed passwords), replacing any
// file there only once the new one is complete. Stamps the store's version 263.
Status saveMacroFile(MacroStore& store, std::uint16_t client, const char* path);

// Reads a file into the client's store, freeing the client's macros first. Fails when the file
// cannot be read, is cut short or a block cannot be allocated; slots whose blocks were not read
// stay empty. A file that cannot be read at all leaves the store as it was.
Status loadMacroFile(MacroStore& store, std::uint16_t client, const char* path);
// The same from the file's bytes; name says which file in an error.
Status loadMacroBytes(MacroStore& store, std::uint16_t client, std::string_view bytes,
                      const std::string& name);

} // namespace tarv::rec
