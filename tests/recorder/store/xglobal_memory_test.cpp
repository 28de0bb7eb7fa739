/*
 * Tests the handle-based memory below the macro store. Blocks of up to 4096 bytes are placed in
 * shared pools and larger ones stand alone. The upper word of a handle tells which: 0 for a
 * standalone block, otherwise the pool's number counted from 1, whereas poolLockCount takes an
 * index from 0. Locking a block also locks its pool, and a pool can grow only while it is
 * unlocked, so the order of lock, unlock and alloc decides where a block ends up.
 */
#include "recorder/store/xglobal_memory.h"

#include "platform/core/types.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarv::rec;

namespace tarv::test {

namespace {

constexpr std::uint16_t kFlags = MemFlags::Movable | MemFlags::ZeroInit;

class XGlobalMemoryTest : public ::testing::Test {
  protected:
    // The limit is not held by the memory object, so it has to be reset for the tests that follow.
    void TearDown() override { resetMemoryLimit(); }
    // With this flag value alloc returns the number of pools instead of a handle, and the size is
    // not a request for memory.
    std::uint32_t poolCountQuery() { return memory.alloc(XGlobalMemory::kPoolCountQuery, 0); }
    XGlobalMemory memory;
};

TEST_F(XGlobalMemoryTest, PoolCountQueryCountsWithoutAllocating) {
    const std::size_t blocksBefore = memBlocksInUse();
    EXPECT_EQ(poolCountQuery(), 0u);
    EXPECT_EQ(memBlocksInUse(), blocksBefore) << "the query itself must not create a pool";
    ASSERT_NE(memory.alloc(kFlags, 100), 0u);
    EXPECT_EQ(poolCountQuery(), 1u);
    EXPECT_EQ(poolCountQuery(), 1u);
}

TEST_F(XGlobalMemoryTest, BlocksUpTo4096BytesShareAPoolLargerOnesStandAlone) {
    struct Case {
        std::uint32_t size;
        bool inPool;
    };
    // 4096 and 4097 sit on either side of the pool limit. A size of 0 still gets a valid handle
    // and an address that is not null.
    for (Case c : {Case{0, true}, Case{1, true}, Case{4096, true}, Case{4097, false}, Case{65498, false}}) {
        XHandle handle = memory.alloc(kFlags, c.size);
        ASSERT_NE(handle, 0u) << c.size;
        EXPECT_EQ(hiWord(handle) != 0, c.inPool) << c.size;
        EXPECT_EQ(memory.size(handle), c.size);
        auto* bytes = static_cast<std::uint8_t*>(memory.lock(handle));
        ASSERT_NE(bytes, nullptr);
        for (std::uint32_t i = 0; i < c.size; ++i)
            ASSERT_EQ(bytes[i], 0) << c.size << " at " << i;
        std::memset(bytes, 0xAB, c.size);
        // Without this unlock the pool could not grow for the 4096-byte block, which would then go
        // to a second pool.
        memory.unlock(handle);
    }
    EXPECT_EQ(memory.poolCount(), 1) << "4096 bytes fit in the first pool once it grows";
}

TEST_F(XGlobalMemoryTest, FreedNeighboursCoalesceAndReuseComesBackZeroed) {
    XHandle a = memory.alloc(kFlags, 1000);
    XHandle b = memory.alloc(kFlags, 1000);
    XHandle c = memory.alloc(kFlags, 1000);
    auto* addressA = static_cast<std::uint8_t*>(memory.lock(a));
    // Dirties the range first, so the check for zeros below would notice memory handed out again
    // without being cleared.
    std::memset(addressA, 0xFF, 1000);
    memory.unlock(a);
    EXPECT_EQ(memory.free(a), 0u);
    EXPECT_EQ(memory.free(b), 0u);
    // Neither freed block can hold 2000 bytes alone, so getting the address of a back takes both
    // ranges joined.
    XHandle joined = memory.alloc(kFlags, 2000);
    ASSERT_EQ(hiWord(joined), hiWord(c));
    auto* addressJoined = static_cast<std::uint8_t*>(memory.lock(joined));
    EXPECT_EQ(addressJoined, addressA) << "a and b must have merged into one free range";
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(addressJoined[i], 0) << i;
    memory.unlock(joined);
}

TEST_F(XGlobalMemoryTest, APoolStaysLockedWhileAnyOfItsBlocksIs) {
    XHandle a = memory.alloc(kFlags, 64);
    XHandle b = memory.alloc(kFlags, 64);
    ASSERT_EQ(hiWord(a), hiWord(b));
    ASSERT_NE(memory.lock(a), nullptr);
    ASSERT_NE(memory.lock(b), nullptr);
    EXPECT_EQ(memory.poolLockCount(0), 2);
    // unlock returns the locks left on the block itself, here 0, while b still holds one lock on
    // the pool.
    EXPECT_EQ(memory.unlock(a), 0);
    EXPECT_EQ(memory.poolLockCount(0), 1);
    EXPECT_EQ(memory.unlock(a), -1) << "unlocking an unlocked block fails";
    EXPECT_EQ(memory.poolLockCount(0), 1) << "and must not release another block's pool lock";
    EXPECT_EQ(memory.unlock(b), 0);
    EXPECT_EQ(memory.poolLockCount(0), 0);

    // The pool number is real but the low word names no block in it, so the lock fails only after
    // the pool has been found.
    XHandle bogus = makeLong(0x7777, hiWord(a));
    EXPECT_EQ(memory.lock(bogus), nullptr);
    EXPECT_EQ(memory.poolLockCount(0), 0) << "a failed lock leaves no pool lock held";
}

TEST_F(XGlobalMemoryTest, ALockedPoolDoesNotMoveNewBlocksGoToTheNextPool) {
    XHandle small = memory.alloc(kFlags, 16);
    auto* address = static_cast<std::uint8_t*>(memory.lock(small));
    XHandle big = memory.alloc(kFlags, 4096);
    ASSERT_NE(big, 0u);
    EXPECT_EQ(hiWord(big), 2) << "the locked first pool cannot grow";
    // This second lock adds to the first, which is why two unlocks follow. With only one, the pool
    // would still be locked and could not grow.
    EXPECT_EQ(memory.lock(small), address) << "the locked block kept its address";
    memory.unlock(small);
    memory.unlock(small);
    // The first pool is tried before the second, so the block returns to pool 1 once that can
    // grow.
    XHandle grown = memory.alloc(kFlags, 4096);
    EXPECT_EQ(hiWord(grown), 1) << "unlocked, the first pool grows";
}

TEST_F(XGlobalMemoryTest, FreeingReturnsZeroOnceThenTheHandle) {
    XHandle pooled = memory.alloc(kFlags, 10);
    XHandle standalone = memory.alloc(kFlags, 5000);
    memory.lock(pooled);
    // Freed while still locked on purpose; the pool's lock count has to drop along with the block.
    EXPECT_EQ(memory.free(pooled), 0u);
    EXPECT_EQ(memory.poolLockCount(0), 0) << "freeing a locked block releases its pool lock";
    EXPECT_EQ(memory.free(pooled), pooled);
    EXPECT_EQ(memory.free(standalone), 0u);
    EXPECT_EQ(memory.free(standalone), standalone);
    EXPECT_EQ(memory.size(pooled), 0u);
    EXPECT_EQ(memory.lock(standalone), nullptr);
    // Low word 1 in pool 9, while only one pool exists. A free that fails hands back the handle it
    // was given.
    EXPECT_EQ(memory.free(makeLong(1, 9)), makeLong(1, 9)) << "a pool that does not exist";
}

TEST_F(XGlobalMemoryTest, AllocationFailuresReturnZero) {
    setMemoryLimit(memBytesInUse());
    EXPECT_EQ(memory.alloc(kFlags, 10), 0u) << "no pool can be created";
    EXPECT_EQ(memory.alloc(kFlags, 5000), 0u);
    EXPECT_EQ(poolCountQuery(), 0u);
    resetMemoryLimit();

    // Sixteen pools at their largest, then nothing more.
    int blocks = 0;
    // Nothing is freed in the loop, so it ends when the last pool is full and no further one may
    // be created.
    while (memory.alloc(kFlags, 4096) != 0)
        ++blocks;
    EXPECT_EQ(memory.poolCount(), XGlobalMemory::kMaxPools);
    // More than 160 blocks in 16 pools means that the pools average more than ten blocks of 4096
    // bytes, so they did grow.
    EXPECT_GT(blocks, XGlobalMemory::kMaxPools * 10);
    EXPECT_EQ(poolCountQuery(), 16u);
    // 4097 is the smallest size that bypasses the pools, so it still succeeds when they are full.
    EXPECT_NE(memory.alloc(kFlags, 4097), 0u) << "standalone blocks need no pool";
}

} // namespace

} // namespace tarv::test
