/*
 * Exercises the handle-based memory calls: a block is allocated by handle, locked to get its
 * address, unlocked, resized and freed. Failure shows in return values, a zero handle, a null
 * pointer, a count of -1 or the handle given back by a failed free. The memory limit and the count
 * of bytes in use are shared by the whole process, so tests that touch them measure from a
 * starting value and lift the limit afterwards.
 */
#include "platform/core/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarv::test {

namespace {

class MemoryTest : public ::testing::Test {
  protected:
    // A failed ASSERT leaves a test body early, so the limit is lifted here as well; a low one
    // left in place would make later allocations fail.
    void TearDown() override { resetMemoryLimit(); }
};

TEST_F(MemoryTest, AllocateLockWriteAndFree) {
    MemHandle handle = memAlloc(MemFlags::Movable | MemFlags::ZeroInit, 100);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(memSize(handle), 100u);
    auto* bytes = static_cast<std::uint8_t*>(memLock(handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(memLockCount(handle), 1);
    EXPECT_EQ(memLock(handle), bytes) << "a second lock sees the same block";
    // Locks nest: two locks need two unlocks, and the return value is the count still held, here 1
    // and then 0.
    EXPECT_EQ(memUnlock(handle), 1);
    EXPECT_EQ(memUnlock(handle), 0);
    EXPECT_EQ(memUnlock(handle), -1) << "unlocking an unlocked block is an error";
    EXPECT_EQ(memFree(handle), 0);
    EXPECT_EQ(memFree(handle), handle) << "a second free fails";
    EXPECT_EQ(memLock(handle), nullptr);
    EXPECT_EQ(memSize(handle), 0u);
}

TEST_F(MemoryTest, UnknownHandlesFailCleanly) {
    EXPECT_EQ(memLock(0), nullptr);
    EXPECT_EQ(memUnlock(0), -1);
    EXPECT_EQ(memFree(0), 0) << "freeing nothing returns the handle it was given";
    EXPECT_EQ(memFree(0xFFFE), 0xFFFE);
    EXPECT_EQ(memReAlloc(0xFFFE, 10, MemFlags::Movable), 0);
}

TEST_F(MemoryTest, ReAllocKeepsContentsAndZeroFillsGrowth) {
    MemHandle handle = memAlloc(MemFlags::Movable, 4);
    std::memcpy(memLock(handle), "abcd", 4);
    memUnlock(handle);

    // The cases run in order on one block, so sizes go 4, 8, 2, 6. The last shows that a shrink
    // really drops "cd": growing again gives zeros there.
    struct Case {
        std::uint32_t size;
        std::uint16_t flags;
        const char* expected;
        std::uint32_t expectedLength;
    } cases[] = {
        {8, MemFlags::Movable | MemFlags::ZeroInit, "abcd\0\0\0\0", 8},
        {2, MemFlags::Movable, "ab", 2},
        {6, MemFlags::Movable | MemFlags::ZeroInit, "ab\0\0\0\0", 6},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(memReAlloc(handle, c.size, c.flags), handle) << c.size;
        ASSERT_EQ(memSize(handle), c.expectedLength);
        EXPECT_EQ(std::memcmp(memLock(handle), c.expected, c.expectedLength), 0) << c.size;
        memUnlock(handle);
    }
    memFree(handle);
}

TEST_F(MemoryTest, LockedBlockMovesOnlyWhenAllowed) {
    MemHandle handle = memAlloc(MemFlags::Movable, 16);
    memLock(handle);
    EXPECT_EQ(memReAlloc(handle, 32, MemFlags::ZeroInit), 0);
    EXPECT_EQ(memSize(handle), 16u);
    EXPECT_EQ(memReAlloc(handle, 32, MemFlags::Movable | MemFlags::ZeroInit), handle);
    EXPECT_EQ(memSize(handle), 32u);
    memUnlock(handle);
    memFree(handle);
}

TEST_F(MemoryTest, LimitMakesAllocationAndGrowthFail) {
    std::size_t before = memBytesInUse();
    MemHandle handle = memAlloc(MemFlags::Movable, 64);
    ASSERT_NE(handle, 0);
    // With 64 of the 100 bytes taken, another 64 or a growth to 200 goes over. Growth to exactly
    // 100 passes, so the limit itself is allowed and the old 64 bytes are not charged beside the
    // new size.
    setMemoryLimit(before + 100);
    EXPECT_EQ(memAlloc(MemFlags::Movable, 64), 0);
    EXPECT_EQ(memReAlloc(handle, 200, MemFlags::Movable), 0);
    EXPECT_EQ(memSize(handle), 64u) << "a failed growth keeps the block";
    EXPECT_EQ(memReAlloc(handle, 100, MemFlags::Movable), handle);
    resetMemoryLimit();
    memFree(handle);
    EXPECT_EQ(memBytesInUse(), before);
}

TEST_F(MemoryTest, FreedHandlesAreNotReusedAtOnce) {
    MemHandle first = memAlloc(0, 1);
    memFree(first);
    MemHandle second = memAlloc(0, 1);
    EXPECT_NE(first, second);
    memFree(second);
}

} // namespace

TEST(MemoryHandleOfTest, FindsTheBlockStartingAtAnAddress) {
    MemHandle handle = memAlloc(MemFlags::Movable | MemFlags::Share, 64);
    auto* bytes = static_cast<std::uint8_t*>(memLock(handle));
    EXPECT_EQ(memHandleOf(bytes), handle);
    EXPECT_EQ(memHandleOf(bytes + 1), 0) << "only a block's first byte names it";
    EXPECT_EQ(memHandleOf(nullptr), 0);
    // The block is freed while still locked, and its address must stop resolving even so. The old
    // pointer serves only as a lookup value afterwards and is not read through.
    memFree(handle);
    EXPECT_EQ(memHandleOf(bytes), 0);
}

} // namespace tarv::test
