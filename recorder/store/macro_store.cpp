/*
 * Keeps a fixed table of client entries, each with a header and a movable row of macro handles. A
 * client logs on to get its row, slots are found with firstFreeSlot and filled with setSlot, and
 * freeMacros gives everything back and ends the log-on. The capacity is kept only in the header
 * bytes, so bounds checks read it there and it has to change together with the row. The row stays
 * locked while the entry is in use, which lets the slots be reached through a plain pointer. The
 * store frees the blocks whose handles sit in its slots.
 */
#include "recorder/store/macro_store.h"

#include <cstring>

namespace tarv::rec {

namespace {

// Handle 0 means an empty slot, so new slots have to start zeroed.
constexpr std::uint16_t kRowFlags = MemFlags::Movable | MemFlags::ZeroInit;

// Assembled byte by byte, so neither alignment nor the host's byte order matters: 07 01 reads as
// 263.
std::uint16_t readWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void writeWord(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

MacroStore& macroStore() {
    // Never destroyed, like xglobal(): macros outlive every static of the process.
    static MacroStore* instance = new MacroStore(xglobal());
    return *instance;
}

MacroStore::~MacroStore() {
    // freeMacros takes client numbers, hence the + 1; entries that were never used have no row and
    // pass through it unharmed.
    for (int index = 0; index < kClientCount; ++index)
        freeMacros(static_cast<std::uint16_t>(index + 1));
}

std::optional<int> MacroStore::clientIndex(std::uint16_t client) {
    // Checks the range only: 16 gives index 15, 17 gives nothing. Whether that client is logged on
    // is for isLoggedOn to say.
    if (client == 0 || client > kClientCount)
        return std::nullopt;
    return client - 1;
}

bool MacroStore::isLoggedOn(int clientIndex) const {
    return clientIndex >= 0 && clientIndex < kClientCount && entry(clientIndex).inUse &&
           entry(clientIndex).slots;
}

// Works for an entry that is not logged on too; freeMacros needs that, as it clears inUse before
// it walks the row.
std::uint16_t MacroStore::capacity(int clientIndex) const {
    if (clientIndex < 0 || clientIndex >= kClientCount)
        return 0;
    return readWord(header(clientIndex).data() + kCapacityOffset);
}

void MacroStore::setCapacity(int clientIndex, std::uint16_t capacity) {
    writeWord(header(clientIndex).data() + kCapacityOffset, capacity);
}

std::uint16_t MacroStore::version(int clientIndex) const {
    if (clientIndex < 0 || clientIndex >= kClientCount)
        return 0;
    return readWord(header(clientIndex).data() + kVersionOffset);
}

void MacroStore::setVersion(int clientIndex, std::uint16_t version) {
    if (clientIndex >= 0 && clientIndex < kClientCount)
        writeWord(header(clientIndex).data() + kVersionOffset, version);
}

std::uint16_t MacroStore::logOn(std::uint16_t count, Hwnd window) {
    // The first nonzero window stays, even if this log-on then fails for want of an entry or
    // memory.
    if (m_mainWindow == 0)
        m_mainWindow = window;
    for (int index = 0; index < kClientCount; ++index) {
        ClientEntry& e = entry(index);
        if (e.inUse)
            continue;
        MemHandle row = memAlloc(kRowFlags, static_cast<std::uint32_t>(count) * sizeof(XHandle));
        if (!row)
            return 0;
        // This lock is held until freeMacros releases it, so the pointer stays usable between
        // calls.
        e.slots = static_cast<XHandle*>(memLock(row));
        e.row = row;
        setCapacity(index, count);
        e.inUse = 1;
        return static_cast<std::uint16_t>(index + 1);
    }
    return 0;
}

bool MacroStore::validSlot(int clientIndex, int slotIndex) const {
    return isLoggedOn(clientIndex) && slotIndex >= 0 && slotIndex < capacity(clientIndex);
}

XHandle MacroStore::slot(int clientIndex, int slotIndex) const {
    return validSlot(clientIndex, slotIndex) ? entry(clientIndex).slots[slotIndex] : 0;
}

bool MacroStore::setSlot(int clientIndex, int slotIndex, XHandle handle) {
    if (!validSlot(clientIndex, slotIndex))
        return false;
    // The previous handle is overwritten, so the caller must have freed it or kept it elsewhere.
    entry(clientIndex).slots[slotIndex] = handle;
    return true;
}

void MacroStore::freeSlot(int clientIndex, int slotIndex) {
    if (XHandle handle = slot(clientIndex, slotIndex)) {
        m_memory.free(handle);
        entry(clientIndex).slots[slotIndex] = 0;
    }
}

void* MacroStore::lockMacro(int clientIndex, int slotIndex) {
    XHandle handle = slot(clientIndex, slotIndex);
    return handle ? m_memory.lock(handle) : nullptr;
}

// Looks the handle up again, so the slot must still hold the macro that lockMacro locked.
void MacroStore::unlockMacro(int clientIndex, int slotIndex) {
    if (XHandle handle = slot(clientIndex, slotIndex))
        m_memory.unlock(handle);
}

bool MacroStore::growRow(int clientIndex, std::uint16_t newCapacity) {
    if (!isLoggedOn(clientIndex) || newCapacity < capacity(clientIndex))
        return false;
    ClientEntry& e = entry(clientIndex);
    if (!memReAlloc(e.row, static_cast<std::uint32_t>(newCapacity) * sizeof(XHandle), kRowFlags))
        return false;
    // The row may have moved; a lock and unlock reads its new address and keeps the count.
    e.slots = static_cast<XHandle*>(memLock(e.row));
    memUnlock(e.row);
    // Raised last, so the header never claims more slots than the row has.
    setCapacity(clientIndex, newCapacity);
    return true;
}

int MacroStore::firstFreeSlot(int clientIndex) {
    if (!isLoggedOn(clientIndex))
        return -1;
    const std::uint16_t count = capacity(clientIndex);
    for (int index = 0; index < count; ++index) {
        if (entry(clientIndex).slots[index] == 0)
            return index;
    }
    // Keeps the new capacity within a word: 65531 can still grow to 65535, 65532 cannot grow.
    if (count > 0xFFFF - kGrowthStep ||
        !growRow(clientIndex, static_cast<std::uint16_t>(count + kGrowthStep)))
        return -1;
    // The old count is the index of the first added slot: a full row of 16 grows to 20 and gives
    // 16.
    return count;
}

void MacroStore::freeMacro(std::uint16_t client, std::uint16_t macro) {
    if (auto index = clientIndex(client); index && macro != 0)
        freeSlot(*index, macro - 1);
}

void MacroStore::freeMacros(std::uint16_t client) {
    auto index = clientIndex(client);
    if (!index)
        return;
    ClientEntry& e = entry(*index);
    // From here on slot() and freeSlot() refuse this client, so the loop below works on the row
    // directly.
    e.inUse = 0;
    if (e.slots) {
        for (int slotIndex = 0; slotIndex < capacity(*index); ++slotIndex) {
            if (e.slots[slotIndex])
                m_memory.free(e.slots[slotIndex]);
            e.slots[slotIndex] = 0;
        }
    }
    // Only after the loop, which takes its bound from this word.
    setCapacity(*index, 0);
    if (e.row) {
        memUnlock(e.row);
        memFree(e.row);
    }
    e.row = 0;
    e.slots = nullptr;
}

std::uint32_t MacroStore::macroCount(std::uint16_t client) const {
    auto index = clientIndex(client);
    if (!index || !isLoggedOn(*index))
        return 0;
    std::uint32_t count = 0;
    for (int slotIndex = 0; slotIndex < capacity(*index); ++slotIndex)
        count += entry(*index).slots[slotIndex] != 0;
    return count;
}

std::uint16_t MacroStore::copyMacro(std::uint16_t sourceClient, std::uint16_t sourceMacro,
                                    std::uint16_t destinationClient) {
    auto source = clientIndex(sourceClient);
    auto destination = clientIndex(destinationClient);
    if (!source || !destination || sourceMacro == 0)
        return 0;
    // Taken by value before the search for a target, which may move the row when both clients are
    // the same.
    XHandle from = slot(*source, sourceMacro - 1);
    if (!from)
        return 0;
    int target = firstFreeSlot(*destination);
    if (target < 0)
        return 0;
    const std::uint32_t size = m_memory.size(from);
    XHandle to = m_memory.alloc(MemFlags::Movable | MemFlags::ZeroInit, size);
    if (!to)
        return 0;
    void* fromBytes = m_memory.lock(from);
    void* toBytes = m_memory.lock(to);
    // Undoes just the locks that were obtained, then drops the new block. The target slot was
    // never marked, so it remains empty, though the row may have grown.
    if (!fromBytes || !toBytes) {
        if (fromBytes)
            m_memory.unlock(from);
        if (toBytes)
            m_memory.unlock(to);
        m_memory.free(to);
        return 0;
    }
    std::memcpy(toBytes, fromBytes, size);
    m_memory.unlock(from);
    m_memory.unlock(to);
    setSlot(*destination, target, to);
    return static_cast<std::uint16_t>(target + 1);
}

} // namespace tarv::rec
