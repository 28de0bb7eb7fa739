/*
 * Hands out memory as 32-bit handles: requests up to 4096 bytes are carved from shared pools,
 * larger ones go straight to the platform. A pool is one movable platform block with a list of
 * free ranges and a list of block records holding offsets, so an unlocked pool can move without
 * upsetting its handles. Locking a block also locks its pool, and a locked pool does not grow.
 * Calls on a handle split on its high word: 0 goes to the platform, otherwise the pool and then
 * the block are looked up.
 */
#include "recorder/store/xglobal_memory.h"

#include "platform/core/types.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarv::rec {

namespace {

constexpr std::uint32_t kAlignment = 8;
// Pools grow in steps of this size so that a run of small allocations does not realloc each time.
constexpr std::uint32_t kGrowthStep = 512;

std::uint32_t roundUp(std::uint32_t value, std::uint32_t step) {
    return (value + step - 1) / step * step;
}

} // namespace

XGlobalMemory::~XGlobalMemory() {
    for (Pool& pool : m_pools)
        memFree(pool.block);
}

XGlobalMemory& xglobal() {
    // Never destroyed: blocks live until the process ends, after the platform heap is gone.
    static XGlobalMemory* instance = new XGlobalMemory;
    return *instance;
}

XHandle XGlobalMemory::alloc(std::uint16_t flags, std::uint32_t size) {
    if (flags == kPoolCountQuery && size == 0)
        return static_cast<XHandle>(m_pools.size());
    // Past the query above, flags matter only here; pooled blocks ignore them. A failed memAlloc
    // gives 0 in both words, the handle for no block.
    if (size > kLargestPoolBlock)
        return makeLong(memAlloc(flags, size), 0);
    for (int index = 0; index < kMaxPools; ++index) {
        if (index == poolCount() && !createPool())
            return 0;
        // Taken after createPool, whose push_back may move the pools in memory.
        Pool& pool = m_pools[static_cast<std::size_t>(index)];
        if (!memLock(pool.block))
            return 0;
        memUnlock(pool.block);
        // Both numbers are 1-based: the third block of the first pool becomes 0x00010003. A 0 from
        // allocInPool means no room, so the next pool is tried.
        if (std::uint16_t block = allocInPool(pool, size))
            return makeLong(block, static_cast<std::uint16_t>(index + 1));
    }
    return 0;
}

bool XGlobalMemory::createPool() {
    MemHandle block = memAlloc(MemFlags::Movable | MemFlags::ZeroInit, kPoolSize);
    if (!block)
        return false;
    Pool pool;
    pool.block = block;
    pool.blockSize = kPoolSize;
    pool.freeRanges.push_back({kHeapStart, kPoolSize - kHeapStart});
    m_pools.push_back(std::move(pool));
    return true;
}

std::uint16_t XGlobalMemory::allocInPool(Pool& pool, std::uint32_t size) {
    // Size 13 takes 16 bytes; size 0 rounds to 0 and is raised to 8, so that no two blocks share
    // an offset.
    const std::uint32_t footprint = std::max(roundUp(size, kAlignment), kAlignment);
    auto fits = [footprint](const FreeRange& range) { return range.size >= footprint; };
    auto range = std::find_if(pool.freeRanges.begin(), pool.freeRanges.end(), fits);
    if (range == pool.freeRanges.end()) {
        if (!growPool(pool, footprint))
            return 0;
        // Growing changes the list, so the search is repeated. It now succeeds, because the added
        // space has joined any free range at the pool's end.
        range = std::find_if(pool.freeRanges.begin(), pool.freeRanges.end(), fits);
    }
    auto unused =
        std::find_if(pool.blocks.begin(), pool.blocks.end(), [](const SubBlock& b) { return !b.used; });
    std::size_t index = static_cast<std::size_t>(unused - pool.blocks.begin());
    // The number returned is index + 1, which must fit in 16 bits without wrapping to 0, the sign
    // of failure.
    if (index >= 0xFFFF)
        return 0;
    if (unused == pool.blocks.end())
        pool.blocks.emplace_back();

    SubBlock& block = pool.blocks[index];
    block = SubBlock{range->offset, size, footprint, 0, true};
    range->offset += footprint;
    range->size -= footprint;
    if (range->size == 0)
        pool.freeRanges.erase(range);

    // Freed space keeps old bytes; every new block starts zeroed whatever the flags ask.
    auto* base = static_cast<std::uint8_t*>(memLock(pool.block));
    std::memset(base + block.offset, 0, block.footprint);
    memUnlock(pool.block);
    return static_cast<std::uint16_t>(index + 1);
}

bool XGlobalMemory::growPool(Pool& pool, std::uint32_t footprint) {
    // A locked pool must not move: its blocks' addresses are in use.
    if (memLockCount(pool.block) > 0)
        return false;
    std::uint32_t needed = footprint;
    if (!pool.freeRanges.empty()) {
        const FreeRange& last = pool.freeRanges.back();
        // A free tail counts towards the request: 4096 bytes in a fresh pool need only 16 beyond
        // its 4080, so the pool grows from 4096 to 4608. No range fitted, so last.size is below
        // footprint and the subtraction cannot wrap.
        if (last.offset + last.size == pool.blockSize)
            needed -= last.size;
    }
    std::uint32_t newSize = roundUp(pool.blockSize + needed, kGrowthStep);
    if (newSize > kPoolLimit)
        newSize = kPoolLimit;
    // At 65024 bytes, a need of 600 rounds up to 66048, is clamped to 65536 and falls short of
    // 65624.
    if (newSize < pool.blockSize + needed)
        return false;
    if (!memReAlloc(pool.block, newSize, MemFlags::Movable | MemFlags::ZeroInit))
        return false;
    std::uint32_t oldSize = pool.blockSize;
    pool.blockSize = newSize;
    releaseRange(pool, oldSize, newSize - oldSize);
    return true;
}

void XGlobalMemory::releaseRange(Pool& pool, std::uint32_t offset, std::uint32_t size) {
    auto& ranges = pool.freeRanges;
    auto next = std::lower_bound(ranges.begin(), ranges.end(), offset,
                                 [](const FreeRange& range, std::uint32_t at) { return range.offset < at; });
    next = ranges.insert(next, FreeRange{offset, size});
    // Merging the following range first keeps next valid for the second merge. With {16, 8} and
    // {32, 8} free, releasing {24, 8} gives {24, 16} and then {16, 24}.
    if (next + 1 != ranges.end() && next->offset + next->size == (next + 1)->offset) {
        next->size += (next + 1)->size;
        ranges.erase(next + 1);
    }
    if (next != ranges.begin() && (next - 1)->offset + (next - 1)->size == next->offset) {
        (next - 1)->size += next->size;
        ranges.erase(next);
    }
}

XGlobalMemory::Pool* XGlobalMemory::poolOf(XHandle handle) {
    return const_cast<Pool*>(std::as_const(*this).poolOf(handle));
}

const XGlobalMemory::Pool* XGlobalMemory::poolOf(XHandle handle) const {
    std::uint16_t number = hiWord(handle);
    if (number == 0 || number > m_pools.size())
        return nullptr;
    return &m_pools[number - 1u];
}

XGlobalMemory::SubBlock* XGlobalMemory::subBlockOf(XHandle handle) {
    return const_cast<SubBlock*>(std::as_const(*this).subBlockOf(handle));
}

const XGlobalMemory::SubBlock* XGlobalMemory::subBlockOf(XHandle handle) const {
    const Pool* pool = poolOf(handle);
    std::uint16_t number = loWord(handle);
    if (!pool || number == 0 || number > pool->blocks.size())
        return nullptr;
    const SubBlock& block = pool->blocks[number - 1u];
    return block.used ? &block : nullptr;
}

void* XGlobalMemory::lock(XHandle handle) {
    if (hiWord(handle) == 0)
        return memLock(loWord(handle));
    Pool* pool = poolOf(handle);
    if (!pool)
        return nullptr;
    auto* base = static_cast<std::uint8_t*>(memLock(pool->block));
    if (!base)
        return nullptr;
    // The pool lock is already taken here, so an unknown block must give it back, or the pool
    // could no longer grow.
    SubBlock* block = subBlockOf(handle);
    if (!block) {
        memUnlock(pool->block);
        return nullptr;
    }
    ++block->locks;
    return base + block->offset;
}

int XGlobalMemory::unlock(XHandle handle) {
    if (hiWord(handle) == 0)
        return memUnlock(loWord(handle));
    SubBlock* block = subBlockOf(handle);
    // Checked first so that one unlock too many cannot take away a pool lock held for another
    // block.
    if (!block || block->locks == 0)
        return -1;
    --block->locks;
    memUnlock(poolOf(handle)->block);
    return block->locks;
}

XHandle XGlobalMemory::free(XHandle handle) {
    if (hiWord(handle) == 0)
        return memFree(loWord(handle));
    SubBlock* block = subBlockOf(handle);
    if (!block)
        return handle;
    Pool& pool = *poolOf(handle);
    // The pool locks a freed block still held would otherwise pin the pool for good.
    for (; block->locks > 0; --block->locks)
        memUnlock(pool.block);
    // The record stays in the list so that other blocks keep their numbers; allocInPool can use it
    // again. Until then a second free finds it unused and returns the handle.
    block->used = false;
    releaseRange(pool, block->offset, block->footprint);
    return 0;
}

std::uint32_t XGlobalMemory::size(XHandle handle) const {
    if (hiWord(handle) == 0)
        return memSize(loWord(handle));
    // The size asked for, not the rounded footprint.
    const SubBlock* block = subBlockOf(handle);
    return block ? block->size : 0;
}

int XGlobalMemory::poolLockCount(int poolIndex) const {
    if (poolIndex < 0 || poolIndex >= poolCount())
        return 0;
    return memLockCount(m_pools[static_cast<std::size_t>(poolIndex)].block);
}

} // namespace tarv::rec
