/*
 * Tests the table of clients and their rows of macro handles: logging on, finding and filling
 * slots, growing a row, copying and freeing. A log-on yields a number from 1 to 16, and that
 * number minus 1 is the index for the slot-level calls, while freeMacro, copyMacro and macroCount
 * take numbers counted from 1. Most failure cases are produced by setting the memory limit to what
 * is already in use, so the next request for more memory fails. A last test checks which record
 * kinds count as special.
 */
#include "recorder/store/macro_store.h"

#include "recorder/store/macro_block.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarv::rec;

namespace tarv::test {

namespace {

constexpr std::uint16_t kFlags = MemFlags::Movable | MemFlags::ZeroInit;

class MacroStoreTest : public ::testing::Test {
  protected:
    // The memory limit outlives the fixture, so a test that sets it must not pass it on to the
    // next one.
    void TearDown() override { resetMemoryLimit(); }

    // A macro block of the given size whose bytes count up from seed.
    XHandle makeBlock(std::uint32_t size, std::uint8_t seed) {
        // The block belongs to no client yet; it is released with one only after setSlot has
        // stored its handle.
        XHandle handle = memory.alloc(kFlags, size);
        auto* bytes = static_cast<std::uint8_t*>(memory.lock(handle));
        for (std::uint32_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(seed + i);
        memory.unlock(handle);
        return handle;
    }

    // Adds count macros of 16 bytes to those already there. firstFreeSlot may lengthen the row on
    // the way, so count can exceed the free slots. A failed ASSERT only leaves this helper, and
    // the test goes on.
    void fill(int client, int count) {
        for (int i = 0; i < count; ++i) {
            int slot = store.firstFreeSlot(client);
            ASSERT_GE(slot, 0);
            store.setSlot(client, slot, makeBlock(16, static_cast<std::uint8_t>(i)));
        }
    }

    // Must stay above the store, which is constructed with it.
    XGlobalMemory memory;
    MacroStore store{memory};
};

TEST_F(MacroStoreTest, LogOnHandsOutSixteenEntriesAndKeepsTheFirstMainWindow) {
    for (std::uint16_t expected = 1; expected <= 16; ++expected)
        EXPECT_EQ(store.logOn(16, static_cast<Hwnd>(100 + expected)), expected);
    // All sixteen entries are taken, so the seventeenth log-on gets 0, which is never a client
    // number.
    EXPECT_EQ(store.logOn(16, 999), 0);
    EXPECT_EQ(store.mainWindow(), 101);
    EXPECT_EQ(store.capacity(5), 16);

    // Client 3 has index 2, hence the capacity check on 2 below.
    store.freeMacros(3);
    EXPECT_EQ(store.logOn(8, 1), 3) << "a freed entry is taken again";
    EXPECT_EQ(store.capacity(2), 8);
}

TEST_F(MacroStoreTest, LogOnFailsWithoutMemoryForTheSlotRow) {
    // With the limit at the current use, even the small slot row cannot be allocated.
    setMemoryLimit(memBytesInUse());
    EXPECT_EQ(store.logOn(16, 7), 0);
    EXPECT_EQ(store.mainWindow(), 7) << "the main window is set even when the log-on fails";
    EXPECT_FALSE(store.isLoggedOn(0));
    resetMemoryLimit();
    EXPECT_EQ(store.logOn(16, 8), 1);
}

TEST_F(MacroStoreTest, AFullRowGrowsByFourSlots) {
    ASSERT_EQ(store.logOn(16, 1), 1);
    fill(0, 16);
    // Asking for a free slot has a side effect: on a full row it adds four slots, 16 to 20, and
    // returns the first new one. The second call finds that slot still empty and does not grow
    // again.
    EXPECT_EQ(store.firstFreeSlot(0), 16) << "macro number 17";
    EXPECT_EQ(store.capacity(0), 20);
    EXPECT_EQ(store.firstFreeSlot(0), 16) << "a free slot is not marked until a handle is stored";
    EXPECT_EQ(store.capacity(0), 20);
    EXPECT_EQ(store.macroCount(1), 16u);
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_NE(store.slot(0, slot), 0u) << "growth must keep the handles";
}

TEST_F(MacroStoreTest, AFailedGrowthKeepsTheRow) {
    ASSERT_EQ(store.logOn(2, 1), 1);
    fill(0, 2);
    setMemoryLimit(memBytesInUse());
    // The result is -1 and not 0, because 0 is a valid slot index.
    EXPECT_EQ(store.firstFreeSlot(0), -1);
    EXPECT_EQ(store.capacity(0), 2);
    EXPECT_EQ(store.macroCount(1), 2u);
}

TEST_F(MacroStoreTest, NumbersOutOfRangeAreRefused) {
    ASSERT_EQ(store.logOn(4, 1), 1);
    fill(0, 4);
    // Taken after the row is full, so a refused call that released a block anyway would change the
    // count.
    const std::size_t blocks = memBlocksInUse();
    // In order: macro 0, client 0, macro 5 of 4, client 17, and client 2, which has not logged on.
    store.freeMacro(1, 0);
    store.freeMacro(0, 1);
    store.freeMacro(1, 5);
    store.freeMacro(17, 1);
    store.freeMacro(2, 1);
    EXPECT_EQ(store.macroCount(1), 4u);
    EXPECT_EQ(memBlocksInUse(), blocks);
    // 1234 is no real handle, which does no harm because the store must refuse it. Slot 4 is one
    // past the row of four.
    EXPECT_FALSE(store.setSlot(0, 4, 1234));
    EXPECT_FALSE(store.setSlot(1, 0, 1234)) << "client 2 is not logged on";
    EXPECT_EQ(store.slot(0, -1), 0u);
    // The indexes run from 0 to 15, so 16 is the first one outside.
    EXPECT_EQ(store.firstFreeSlot(16), -1);
    EXPECT_EQ(store.macroCount(0), 0u);
    EXPECT_EQ(store.macroCount(17), 0u);
    EXPECT_EQ(store.copyMacro(1, 9, 1), 0);
    EXPECT_EQ(store.copyMacro(1, 1, 2), 0) << "destination not logged on";

    store.freeMacro(1, 2);
    EXPECT_EQ(store.slot(0, 1), 0u);
    EXPECT_EQ(store.macroCount(1), 3u);
    store.freeMacro(1, 2);
    EXPECT_EQ(store.macroCount(1), 3u) << "an empty slot stays empty";
}

TEST_F(MacroStoreTest, FreeMacrosEmptiesTheClient) {
    const std::size_t blocks = memBlocksInUse();
    ASSERT_EQ(store.logOn(16, 1), 1);
    // Twenty macros do not fit into the row of 16, so the grown row has to be released as well.
    fill(0, 20);
    store.freeMacros(1);
    EXPECT_EQ(store.macroCount(1), 0u);
    EXPECT_EQ(store.capacity(0), 0);
    EXPECT_FALSE(store.isLoggedOn(0));
    EXPECT_EQ(memBlocksInUse(), blocks + static_cast<std::size_t>(memory.poolCount()))
        << "only the pools are left: the macros and the slot row are released";
    // Freeing a client that is already gone must be accepted.
    store.freeMacros(1);
}

TEST_F(MacroStoreTest, CopyTakesTheFirstFreeSlotEvenBeforeTheSource) {
    ASSERT_EQ(store.logOn(16, 1), 1);
    ASSERT_EQ(store.logOn(16, 1), 2);
    fill(0, 3);
    store.setSlot(0, 3, makeBlock(48, 7));
    // Macro 2 is slot 1, so the free slot now lies before the source in slot 3.
    store.freeMacro(1, 2);
    // The arguments are source client, macro number and destination client. The result is the
    // number of the copy: 2 for slot 1 here, and 1 in the empty row of client 2.
    EXPECT_EQ(store.copyMacro(1, 4, 1), 2);
    EXPECT_EQ(store.copyMacro(1, 4, 2), 1);
    for (auto [client, slot] : {std::pair{0, 1}, std::pair{1, 0}}) {
        XHandle copy = store.slot(client, slot);
        ASSERT_NE(copy, store.slot(0, 3));
        ASSERT_EQ(memory.size(copy), 48u);
        // Both blocks stay locked during the comparison, because an unlocked block may move when
        // its pool grows.
        auto* bytes = static_cast<const std::uint8_t*>(store.lockMacro(client, slot));
        auto* original = static_cast<const std::uint8_t*>(store.lockMacro(0, 3));
        EXPECT_EQ(std::memcmp(bytes, original, 48), 0);
        store.unlockMacro(client, slot);
        store.unlockMacro(0, 3);
    }
}

TEST_F(MacroStoreTest, CopyOfAnEmptySlotOrIntoAFullRowThatCannotGrowIsRefused) {
    ASSERT_EQ(store.logOn(2, 1), 1);
    fill(0, 1);
    EXPECT_EQ(store.copyMacro(1, 2, 1), 0) << "slot 2 is empty";
    EXPECT_EQ(store.macroCount(1), 1u);
    // Fills the second and last slot, so the next copy needs a longer row and fails on the limit.
    fill(0, 1);
    setMemoryLimit(memBytesInUse());
    EXPECT_EQ(store.copyMacro(1, 1, 1), 0);
    EXPECT_EQ(store.capacity(0), 2);
    EXPECT_EQ(store.macroCount(1), 2u);
}

TEST_F(MacroStoreTest, TheHeaderOutlivesItsClient) {
    ASSERT_EQ(store.logOn(16, 1), 1);
    store.header(0)[0] = 0x5A;
    store.header(0)[255] = 0xA5;
    store.setVersion(0, 256);
    store.freeMacros(1);
    // Logging on again writes only the new capacity, 12, into the header; the other bytes and the
    // version remain from before.
    ASSERT_EQ(store.logOn(12, 1), 1);
    EXPECT_EQ(store.header(0)[0], 0x5A);
    EXPECT_EQ(store.header(0)[255], 0xA5);
    EXPECT_EQ(store.version(0), 256);
    EXPECT_EQ(store.header(0)[8], 12) << "capacity is a little-endian word at offset 8";
    EXPECT_EQ(store.header(0)[9], 0);
}

TEST(MacroBlockTest, OnlyTheFourMarkersAreSpecialKinds) {
    struct Case {
        std::uint32_t kind;
        bool special;
    };
    // 0xFFFEFFF0 ends in the same 16 bits as the first marker, so a comparison of the low word
    // alone would fail here.
    for (Case c : {Case{0xFFFFFFF0, true}, Case{0xFFFFFFF1, true}, Case{0xFFFFFFF2, true},
                   Case{0xFFFFFFF3, false}, Case{0xFFFFFFF4, true}, Case{0xFFFFFFF5, false},
                   Case{0xFFFEFFF0, false}, Case{0, false}, Case{123456, false}})
        EXPECT_EQ(isSpecialMacroKind(c.kind), c.special) << std::hex << c.kind;
}

} // namespace

} // namespace tarv::test
