// Test helpers that put event macros into the library's store and read them back.
#pragma once

#include "platform/core/memory.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"
#include "recorder/tarvhook.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tarv::test {

// Stores an event macro for a client, in the given slot index or else the first free one;
// returns its macro number.
inline std::uint16_t storeEventMacro(std::uint16_t client, const std::vector<MacroRecord>& records,
                                     int slot = -1) {
    const auto size = static_cast<std::uint32_t>(sizeof(MacroHeader) + records.size() * sizeof(MacroRecord));
    XHandle handle = XGLOBALALLOC(MemFlags::Movable | MemFlags::ZeroInit, size);
    auto* bytes = static_cast<std::uint8_t*>(XGLOBALLOCK(handle));
    MacroHeader header{static_cast<std::uint16_t>(records.size()), 0, 0};
    std::memcpy(bytes, &header, sizeof header);
    if (!records.empty())
        std::memcpy(bytes + sizeof header, records.data(), records.size() * sizeof(MacroRecord));
    XGLOBALUNLOCK(handle);
    if (slot < 0)
        slot = rec::macroStore().firstFreeSlot(client - 1);
    rec::macroStore().setSlot(client - 1, slot, handle);
    return static_cast<std::uint16_t>(slot + 1);
}

// The records of a stored event macro, as many as its recordCount says.
inline std::vector<MacroRecord> storedEventRecords(std::uint16_t client, std::uint16_t macro) {
    std::vector<MacroRecord> records;
    XHandle handle = rec::macroStore().slot(client - 1, macro - 1);
    auto* bytes = static_cast<const std::uint8_t*>(XGLOBALLOCK(handle));
    if (!bytes)
        return records;
    MacroHeader header;
    std::memcpy(&header, bytes, sizeof header);
    records.resize(header.recordCount);
    std::memcpy(records.data(), bytes + sizeof header, records.size() * sizeof(MacroRecord));
    XGLOBALUNLOCK(handle);
    return records;
}

} // namespace tarv::test
