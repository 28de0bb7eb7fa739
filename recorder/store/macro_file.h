// The macro file: one client's store header, slot table and macro blocks, little-endian.
#pragma once

#include "recorder/store/macro_store.h"

#include <cstdint>

namespace tarv::rec {

// Writes the client's store to path, replacing any file there only once the new one is complete.
// Stamps the store's version 263. Returns false when the file cannot be written in full.
bool saveMacroFile(MacroStore& store, std::uint16_t client, const char* path);

// Reads a file into the client's store, freeing the client's macros first. Returns false when
// the file cannot be opened, is cut short or a block cannot be allocated; slots whose blocks
// were not read stay empty.
bool loadMacroFile(MacroStore& store, std::uint16_t client, const char* path);

} // namespace tarv::rec
