/*
 * Hands out 16-bit handles for blocks kept in one process-wide table indexed by handle, so a
 * lookup is an array access plus a check of the used flag. memAlloc fills a slot, the lock calls
 * count holders of its address, memReAlloc swaps in a new array under the same handle, and memFree
 * resets the slot. The byte total must change along with the slots, since the limit check relies
 * on it.
 */
#include "platform/core/memory.h"

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace tarv {

namespace {

struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t size = 0;
    std::uint16_t flags = 0;
    int locks = 0;
    bool used = false;
};

constexpr std::size_t kHandleCount = 0x10000;

struct Heap {
    std::array<Block, kHandleCount> blocks{};
    MemHandle lastGiven = 0;
    std::size_t bytesInUse = 0;
    std::size_t blocksInUse = 0;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
};

Heap& heap() {
    static Heap instance;
    return instance;
}

// Slot 0 stays unused because 0 means failure. A 16-bit handle cannot index past the table's 65536
// slots.
Block* find(MemHandle handle) {
    if (handle == 0)
        return nullptr;
    Block& block = heap().blocks[handle];
    return block.used ? &block : nullptr;
}

bool fitsLimit(std::size_t extra) {
    const Heap& h = heap();
    // Subtracts instead of adding so nothing overflows: with a limit of 100 and 90 in use, 10 more
    // fit and 11 do not. A limit lowered below the current use refuses even a zero-sized block.
    return extra <= h.limit && h.bytesInUse <= h.limit - extra;
}

std::unique_ptr<std::uint8_t[]> allocateBytes(std::uint32_t size) {
    // One byte at least, so a zero-sized block still has an address to lock.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size ? size : 1]);
}

} // namespace

MemHandle memAlloc(std::uint16_t flags, std::uint32_t size) {
    Heap& h = heap();
    if (!fitsLimit(size))
        return 0;
    for (std::size_t step = 1; step < kHandleCount; ++step) {
        // Starts after the last handle given, so a freed one is not reused right away. After
        // 0xFFFF the sum wraps to 0, which is skipped, and then 1 is tried.
        auto candidate = static_cast<MemHandle>((h.lastGiven + step) % kHandleCount);
        if (candidate == 0 || h.blocks[candidate].used)
            continue;
        auto data = allocateBytes(size);
        if (!data)
            return 0;
        if (flags & MemFlags::ZeroInit)
            std::memset(data.get(), 0, size ? size : 1);
        h.blocks[candidate] = Block{std::move(data), size, flags, 0, true};
        h.lastGiven = candidate;
        h.bytesInUse += size;
        ++h.blocksInUse;
        return candidate;
    }
    return 0;
}

void* memLock(MemHandle handle) {
    Block* block = find(handle);
    if (!block)
        return nullptr;
    ++block->locks;
    return block->data.get();
}

int memUnlock(MemHandle handle) {
    Block* block = find(handle);
    if (!block || block->locks == 0)
        return -1;
    return --block->locks;
}

// Frees the block even while it is locked, so addresses obtained from memLock must no longer be
// used.
MemHandle memFree(MemHandle handle) {
    Block* block = find(handle);
    if (!block)
        return handle;
    Heap& h = heap();
    h.bytesInUse -= block->size;
    --h.blocksInUse;
    *block = Block{};
    return 0;
}

std::uint32_t memSize(MemHandle handle) {
    Block* block = find(handle);
    return block ? block->size : 0;
}

int memLockCount(MemHandle handle) {
    Block* block = find(handle);
    return block ? block->locks : 0;
}

std::uint16_t memFlags(MemHandle handle) {
    Block* block = find(handle);
    return block ? block->flags : 0;
}

MemHandle memHandleOf(const void* address) {
    if (!address)
        return 0;
    const auto& blocks = heap().blocks;
    for (std::size_t handle = 1; handle < kHandleCount; ++handle) {
        // Only the exact start of a block matches; an address inside one gives 0.
        if (blocks[handle].used && blocks[handle].data.get() == address)
            return static_cast<MemHandle>(handle);
    }
    return 0;
}

// On failure the old block stays as it was, and the caller still owns it.
MemHandle memReAlloc(MemHandle handle, std::uint32_t size, std::uint16_t flags) {
    Block* block = find(handle);
    if (!block)
        return 0;
    if (size == block->size)
        return handle;
    if (block->locks > 0 && !(flags & MemFlags::Movable))
        return 0;
    if (size > block->size && !fitsLimit(size - block->size))
        return 0;
    auto data = allocateBytes(size);
    if (!data)
        return 0;
    std::uint32_t kept = size < block->size ? size : block->size;
    std::memcpy(data.get(), block->data.get(), kept ? kept : 1);
    if (size > kept && (flags & MemFlags::ZeroInit))
        std::memset(data.get() + kept, 0, size - kept);
    Heap& h = heap();
    h.bytesInUse = h.bytesInUse - block->size + size;
    // Frees the old array, so earlier addresses become invalid. The lock count and the flags from
    // memAlloc carry over.
    block->data = std::move(data);
    block->size = size;
    return handle;
}

void setMemoryLimit(std::size_t bytes) {
    heap().limit = bytes;
}
void resetMemoryLimit() {
    heap().limit = std::numeric_limits<std::size_t>::max();
}
std::size_t memBytesInUse() {
    return heap().bytesInUse;
}
std::size_t memBlocksInUse() {
    return heap().blocksInUse;
}

} // namespace tarv
