#include "recorder/store/macro_file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv::rec {

namespace {

constexpr std::uint16_t kFirstLongTableVersion = 257;
constexpr std::uint16_t kBlockFlags = MemFlags::Movable | MemFlags::ZeroInit;

void appendWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendDoubleWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    appendWord(out, loWord(value));
    appendWord(out, hiWord(value));
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(int fd, void* buffer, std::size_t size) {
    auto* data = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The whole file in memory, or nothing when a block cannot be stored in it.
bool buildFile(MacroStore& store, int clientIndex, std::vector<std::uint8_t>& out) {
    const MacroStore::Header& header = store.header(clientIndex);
    out.assign(header.begin(), header.end());
    const std::uint16_t capacity = store.capacity(clientIndex);
    for (int slot = 0; slot < capacity; ++slot)
        appendDoubleWord(out, store.slot(clientIndex, slot));
    XGlobalMemory& memory = store.memory();
    for (int slot = 0; slot < capacity; ++slot) {
        XHandle handle = store.slot(clientIndex, slot);
        if (!handle)
            continue;
        const std::uint32_t size = memory.size(handle);
        // The size is a word in the file; a larger block would corrupt everything after it.
        if (size > 0xFFFF)
            return false;
        const auto* bytes = static_cast<const std::uint8_t*>(memory.lock(handle));
        if (!bytes)
            return false;
        appendWord(out, static_cast<std::uint16_t>(size));
        out.insert(out.end(), bytes, bytes + size);
        memory.unlock(handle);
    }
    return true;
}

mode_t modeForNewFile(const char* path) {
    struct stat existing;
    if (::stat(path, &existing) == 0)
        return existing.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool saveMacroFile(MacroStore& store, std::uint16_t client, const char* path) {
    auto index = MacroStore::clientIndex(client);
    if (!path || !index || !store.isLoggedOn(*index))
        return false;

    // Written beside the target and renamed over it, so a failed save leaves the old file whole.
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    store.setVersion(*index, kLibraryVersion);

    std::vector<std::uint8_t> contents;
    bool written = buildFile(store, *index, contents) && ::fchmod(fd, modeForNewFile(path)) == 0 &&
                   writeAll(fd, contents.data(), contents.size()) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself is only durable once the directory is.
    int directory = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

namespace {

bool loadInto(MacroStore& store, int clientIndex, int fd) {
    MacroStore::Header fileHeader;
    if (!readAll(fd, fileHeader.data(), fileHeader.size()))
        return false;

    for (int slot = 0; slot < store.capacity(clientIndex); ++slot)
        store.freeSlot(clientIndex, slot);
    const std::uint16_t storeCapacity = store.capacity(clientIndex);
    MacroStore::Header& header = store.header(clientIndex);
    header = fileHeader;
    const auto fileCapacity = static_cast<std::uint16_t>(header[MacroStore::kCapacityOffset] |
                                                         header[MacroStore::kCapacityOffset + 1] << 8);
    const std::uint16_t version = store.version(clientIndex);
    // The store keeps the larger of its own and the file's capacity.
    header[MacroStore::kCapacityOffset] = static_cast<std::uint8_t>(storeCapacity & 0xFF);
    header[MacroStore::kCapacityOffset + 1] = static_cast<std::uint8_t>(storeCapacity >> 8);
    if (fileCapacity > storeCapacity && !store.growRow(clientIndex, fileCapacity))
        return false;

    const std::size_t entrySize = version >= kFirstLongTableVersion ? 4 : 2;
    std::vector<std::uint8_t> table(fileCapacity * entrySize);
    if (!readAll(fd, table.data(), table.size()))
        return false;

    XGlobalMemory& memory = store.memory();
    for (int slot = 0; slot < fileCapacity; ++slot) {
        const std::uint8_t* entry = table.data() + slot * entrySize;
        bool occupied = false;
        for (std::size_t i = 0; i < entrySize; ++i)
            occupied = occupied || entry[i] != 0;
        if (!occupied)
            continue;
        std::uint8_t sizeBytes[2];
        if (!readAll(fd, sizeBytes, sizeof sizeBytes))
            return false;
        const auto size = static_cast<std::uint16_t>(sizeBytes[0] | sizeBytes[1] << 8);
        XHandle handle = memory.alloc(kBlockFlags, size);
        void* bytes = handle ? memory.lock(handle) : nullptr;
        if (!bytes) {
            memory.free(handle);
            return false;
        }
        const bool complete = readAll(fd, bytes, size);
        memory.unlock(handle);
        if (!complete) {
            memory.free(handle);
            return false;
        }
        store.setSlot(clientIndex, slot, handle);
    }
    return true;
}

} // namespace

bool loadMacroFile(MacroStore& store, std::uint16_t client, const char* path) {
    auto index = MacroStore::clientIndex(client);
    if (!path || !index || !store.isLoggedOn(*index))
        return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool loaded = loadInto(store, *index, fd);
    ::close(fd);
    return loaded;
}

} // namespace tarv::rec
