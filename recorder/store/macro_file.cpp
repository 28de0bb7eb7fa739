/*
 * Turns one client's store into a byte image on disk and back. The image is the 256-byte header, a
 * table with one entry per slot, then for each occupied slot, in slot order, a size word and the
 * block's bytes. Saving builds the image in memory, writes it atomically and only then stamps the
 * store. Loading checks the client, gets the bytes and hands them to one shared routine that walks
 * them with a bounds-checked cursor. Both directions rely on the header's capacity word matching
 * the slot row, because the store checks slot indices against it.
 */
#include "recorder/store/macro_file.h"

#include "platform/core/files.h"
#include "recorder/store/macro_block.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::rec {

namespace {

// From this version on a table entry takes 4 bytes, before it 2. Saving stamps 263 and so writes
// the 4-byte form.
constexpr std::uint16_t kFirstLongTableVersion = 257;
constexpr std::uint16_t kBlockFlags = MemFlags::Movable | MemFlags::ZeroInit;

// Low byte first whatever the host's order: 263 (0x0107) goes out as 07 01.
void appendWord(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void appendDoubleWord(std::string& out, std::uint32_t value) {
    appendWord(out, loWord(value));
    appendWord(out, hiWord(value));
}

Error unknownClient(std::uint16_t client) {
    return Error::withMessage("No client " + std::to_string(client) + " is logged on to the recorder",
                              EINVAL);
}

// The whole file in memory, so that nothing reaches the disk unless every block fits.
Result<std::string> buildFile(MacroStore& store, int clientIndex) {
    const MacroStore::Header& header = store.header(clientIndex);
    // A copy, so the version stamped below stays out of the store while the write can still fail.
    std::string out(header.begin(), header.end());
    out[MacroStore::kVersionOffset] = static_cast<char>(kLibraryVersion & 0xFF);
    out[MacroStore::kVersionOffset + 1] = static_cast<char>(kLibraryVersion >> 8);
    const std::uint16_t capacity = store.capacity(clientIndex);
    // The handle values serve only as occupied marks: the loader tests them for zero and allocates
    // handles of its own.
    for (int slot = 0; slot < capacity; ++slot)
        appendDoubleWord(out, store.slot(clientIndex, slot));
    XGlobalMemory& memory = store.memory();
    // Blocks carry no slot number, so they must follow in the same order as the table's nonzero
    // entries.
    for (int slot = 0; slot < capacity; ++slot) {
        XHandle handle = store.slot(clientIndex, slot);
        if (!handle)
            continue;
        const std::uint32_t size = memory.size(handle);
        // The size is a word in the file; a larger block would corrupt everything after it.
        if (size > kMaxStoredBlockSize)
            return Error::withMessage("The macro in slot " + std::to_string(slot + 1) +
                                      " is too large for the macro file");
        const auto* bytes = static_cast<const char*>(memory.lock(handle));
        if (!bytes)
            return Error::withMessage("The macro in slot " + std::to_string(slot + 1) + " cannot be read");
        appendWord(out, static_cast<std::uint16_t>(size));
        out.append(bytes, size);
        memory.unlock(handle);
    }
    return out;
}

// Reads the file's bytes in order; running past the end is the one way to fail.
class Cursor {
  public:
    explicit Cursor(std::string_view bytes) : m_bytes(bytes) {}
    bool take(void* out, std::size_t size) {
        // m_offset never passes the end, so the subtraction cannot wrap, whereas m_offset + size
        // could for a huge size.
        if (m_bytes.size() - m_offset < size)
            return false;
        // An empty slot table or block has no buffer to copy into.
        if (size == 0)
            return true;
        std::memcpy(out, m_bytes.data() + m_offset, size);
        m_offset += size;
        return true;
    }

  private:
    std::string_view m_bytes;
    std::size_t m_offset = 0;
};

// A file shorter than the header changes nothing. After that point a failure leaves the old macros
// freed, the file's header in place and the slots filled so far.
Status loadInto(MacroStore& store, int clientIndex, std::string_view bytes, const std::string& path) {
    const Error cutShort = Error::withMessage(path + ": the macro file is cut short", EILSEQ);
    Cursor file(bytes);
    MacroStore::Header fileHeader;
    if (!file.take(fileHeader.data(), fileHeader.size()))
        return cutShort;

    // Must run before the header is replaced: freeSlot checks its index against the capacity word
    // in that header, and the file's value may not match the current row.
    for (int slot = 0; slot < store.capacity(clientIndex); ++slot)
        store.freeSlot(clientIndex, slot);
    const std::uint16_t storeCapacity = store.capacity(clientIndex);
    MacroStore::Header& header = store.header(clientIndex);
    header = fileHeader;
    const auto fileCapacity = static_cast<std::uint16_t>(header[MacroStore::kCapacityOffset] |
                                                         header[MacroStore::kCapacityOffset + 1] << 8);
    // Read after the header was replaced, so this is the file's version, which decides the entry
    // width below.
    const std::uint16_t version = store.version(clientIndex);
    // The store keeps the larger of its own and the file's capacity.
    header[MacroStore::kCapacityOffset] = static_cast<std::uint8_t>(storeCapacity & 0xFF);
    header[MacroStore::kCapacityOffset + 1] = static_cast<std::uint8_t>(storeCapacity >> 8);
    const Error noMemory = Error::withMessage("No memory is left for the macros of " + path, ENOMEM);
    if (fileCapacity > storeCapacity && !store.growRow(clientIndex, fileCapacity))
        return noMemory;

    const std::size_t entrySize = version >= kFirstLongTableVersion ? 4 : 2;
    // 16 slots take 64 bytes in the long form and 32 in the short one.
    std::vector<std::uint8_t> table(fileCapacity * entrySize);
    if (!file.take(table.data(), table.size()))
        return cutShort;

    XGlobalMemory& memory = store.memory();
    for (int slot = 0; slot < fileCapacity; ++slot) {
        const std::uint8_t* entry = table.data() + slot * entrySize;
        bool occupied = false;
        // Any nonzero byte counts: a long entry of 00 01 00 00 is occupied although its first byte
        // is 0.
        for (std::size_t i = 0; i < entrySize; ++i)
            occupied = occupied || entry[i] != 0;
        if (!occupied)
            continue;
        std::uint8_t sizeBytes[2];
        if (!file.take(sizeBytes, sizeof sizeBytes))
            return cutShort;
        const auto size = static_cast<std::uint16_t>(sizeBytes[0] | sizeBytes[1] << 8);
        XHandle handle = memory.alloc(kBlockFlags, size);
        void* block = handle ? memory.lock(handle) : nullptr;
        if (!block) {
            memory.free(handle);
            return noMemory;
        }
        // The slot gets the handle only once all the bytes have arrived. Until then the block
        // belongs to this function, which has to unlock and free it on failure.
        const bool complete = file.take(block, size);
        memory.unlock(handle);
        if (!complete) {
            memory.free(handle);
            return cutShort;
        }
        store.setSlot(clientIndex, slot, handle);
    }
    return {};
}

} // namespace

Status saveMacroFile(MacroStore& store, std::uint16_t client, const char* path) {
    auto index = MacroStore::clientIndex(client);
    // A number from 1 to 16 is not enough: without a logged-on entry there is no slot row to read.
    if (!index || !store.isLoggedOn(*index))
        return unknownClient(client);
    if (!path)
        return Error::withMessage("No macro file was named", EINVAL);
    Result<std::string> contents = buildFile(store, *index);
    if (!contents)
        return contents.error();
    if (Status written = files::writeFileAtomically(path, *contents); !written)
        return written;
    // Only a save that happened changes the store.
    store.setVersion(*index, kLibraryVersion);
    return {};
}

Status loadMacroFile(MacroStore& store, std::uint16_t client, const char* path) {
    auto index = MacroStore::clientIndex(client);
    if (!index || !store.isLoggedOn(*index))
        return unknownClient(client);
    if (!path)
        return Error::withMessage("No macro file was named", EINVAL);
    Result<std::string> bytes = files::readFile(path);
    if (!bytes)
        return bytes.error();
    return loadInto(store, *index, *bytes, path);
}

Status loadMacroBytes(MacroStore& store, std::uint16_t client, std::string_view bytes,
                      const std::string& name) {
    auto index = MacroStore::clientIndex(client);
    if (!index || !store.isLoggedOn(*index))
        return unknownClient(client);
    return loadInto(store, *index, bytes, name);
}

} // namespace tarv::rec
