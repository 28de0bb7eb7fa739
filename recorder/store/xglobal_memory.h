// The recorder's own handle memory: small blocks share up to 16 pools, large blocks stand alone.
#pragma once

#include "platform/core/memory.h"

#include <cstdint>
#include <vector>

namespace tarv::rec {

// High word nonzero: pool number (1-based) and sub-block within it. High word 0: a standalone
// platform memory handle in the low word. 0 is no block.
using XHandle = std::uint32_t;

class XGlobalMemory {
  public:
    static constexpr std::uint16_t kPoolCountQuery = 0xFFFF;
    static constexpr int kMaxPools = 16;
    static constexpr std::uint32_t kPoolSize = 4096;
    static constexpr std::uint32_t kHeapStart = 16;
    static constexpr std::uint32_t kLargestPoolBlock = 4096;
    // A pool's heap addresses its blocks with 16-bit offsets, so a pool never outgrows this.
    static constexpr std::uint32_t kPoolLimit = 0x10000;

    XGlobalMemory() = default;
    ~XGlobalMemory();
    XGlobalMemory(const XGlobalMemory&) = delete;
    XGlobalMemory& operator=(const XGlobalMemory&) = delete;

    // With flags 0xFFFF and size 0 allocates nothing and returns the number of pools so far.
    XHandle alloc(std::uint16_t flags, std::uint32_t size);
    void* lock(XHandle handle);
    // The lock count left, or -1 for an unknown or unlocked block.
    int unlock(XHandle handle);
    // 0 on success, else the handle itself.
    XHandle free(XHandle handle);
    std::uint32_t size(XHandle handle) const;

    int poolCount() const { return static_cast<int>(m_pools.size()); }
    // The platform lock count of a pool's block; for tests of the lock rules.
    int poolLockCount(int poolIndex) const;

  private:
    struct SubBlock {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        std::uint32_t footprint = 0;
        int locks = 0;
        bool used = false;
    };
    struct FreeRange {
        std::uint32_t offset;
        std::uint32_t size;
    };
    struct Pool {
        MemHandle block = 0;
        std::uint32_t blockSize = 0;
        std::vector<SubBlock> blocks;
        std::vector<FreeRange> freeRanges; // sorted by offset, never adjacent
    };

    bool createPool();
    std::uint16_t allocInPool(Pool& pool, std::uint32_t size);
    bool growPool(Pool& pool, std::uint32_t footprint);
    void releaseRange(Pool& pool, std::uint32_t offset, std::uint32_t size);
    Pool* poolOf(XHandle handle);
    const Pool* poolOf(XHandle handle) const;
    SubBlock* subBlockOf(XHandle handle);
    const SubBlock* subBlockOf(XHandle handle) const;

    std::vector<Pool> m_pools;
};

// The library's one instance, kept until the process ends.
XGlobalMemory& xglobal();

} // namespace tarv::rec
