/*
 * Checks that a client's row of macro blocks survives the trip between a MacroStore and a macro
 * file, and what stands on either side when the trip fails. Load tests build a file with
 * makeFile() and writeFile(), load it and look at the slots through blockAt(); save tests fill
 * slots with put(), save and check the bytes from readFile(). Client numbers start at 1 while
 * store rows start at 0, hence the client - 1 throughout. A client has to log on before it can
 * load or save, and each test has a store, a memory and a directory of its own.
 */
#include "recorder/store/macro_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace tarv::rec;

namespace tarv::test {

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t kFlags = MemFlags::Movable | MemFlags::ZeroInit;

// Low byte first: 263 is 0x0107 and goes in as 07 01.
void putWord(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The inverse of putWord(): 07 01 gives 7 | 1 << 8 = 263. Nothing checks the range, so at + 1 must
// lie within the bytes.
std::uint16_t wordAt(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Low word first. The high word is widened before the shift, because a 16-bit value is promoted to
// a signed int, and 0x8000 or more shifted by 16 would overflow it.
std::uint32_t doubleWordAt(const Bytes& bytes, std::size_t at) {
    return wordAt(bytes, at) | static_cast<std::uint32_t>(wordAt(bytes, at + 2)) << 16;
}

// A block of the given size whose bytes count up from seed.
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    // The values wrap after 255, so a block of 5000 bytes repeats every 256. Blocks with different
    // seeds differ from the first byte on, which shows up a mix-up of slots.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

// A macro file as a test writes it by hand: header, table, then each block with its size word.
Bytes makeFile(std::uint16_t version, std::uint16_t capacity,
               const std::vector<std::pair<int, Bytes>>& blocks, std::uint8_t reservedFill = 0) {
    // The fill reaches every header byte but the four set below, so a test can see whether the
    // rest of the header is carried along.
    Bytes file(256, reservedFill);
    file[6] = static_cast<std::uint8_t>(version);
    file[7] = static_cast<std::uint8_t>(version >> 8);
    file[8] = static_cast<std::uint8_t>(capacity);
    file[9] = static_cast<std::uint8_t>(capacity >> 8);
    // The table entry is two bytes wide before version 257 and four from then on: with 4 slots the
    // blocks begin at 264 or at 272.
    const std::size_t entry = version >= 257 ? 4 : 2;
    // An entry left at zero means an empty slot, for which no block follows.
    Bytes table(capacity * entry, 0);
    // Any value but zero marks a slot as filled, so the low byte is enough: slot 5 gets 0x45. The
    // slot must be below the capacity, or the write lands outside the table.
    for (const auto& [slot, block] : blocks)
        table[static_cast<std::size_t>(slot) * entry] = static_cast<std::uint8_t>(0x40 + slot);
    file.insert(file.end(), table.begin(), table.end());
    // A block carries no slot number, so it is matched to its slot by order alone. The list must
    // therefore run in ascending slots.
    for (const auto& [slot, block] : blocks) {
        // The size counts the block's bytes without the size word itself, so a block of 10 bytes
        // takes 12 in the file.
        putWord(file, static_cast<std::uint16_t>(block.size()));
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

// Gives each test an empty directory and a fresh store, and undoes a memory limit that a test has
// left behind.
class MacroFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's files.
        directory = std::filesystem::temp_directory_path() /
                    ("tarvex-macro-file-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a directory left by a run that died may bear the same
        // name.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        path = (directory / "tarvex.tvm").string();
    }
    void TearDown() override {
        // A memory limit outlives the test that sets it, and AFailedAllocationKeepsWhatWasLoaded
        // leaves its own in place.
        resetMemoryLimit();
        std::filesystem::remove_all(directory);
    }

    // The count is the number of slots in the client's row; the result is the client number,
    // counted from 1.
    std::uint16_t logOn(std::uint16_t count) { return store.logOn(count, 0); }

    // Copies the bytes into a new block and puts its handle into the slot. From then on the block
    // belongs to the store, which frees it with the client's macros, so tests keep the handle only
    // to compare or query it.
    XHandle put(std::uint16_t client, int slot, const Bytes& bytes) {
        XHandle handle = memory.alloc(kFlags, static_cast<std::uint32_t>(bytes.size()));
        std::memcpy(memory.lock(handle), bytes.data(), bytes.size());
        memory.unlock(handle);
        store.setSlot(client - 1, slot, handle);
        return handle;
    }

    // An empty slot and a block of 0 bytes both come back empty. Where the difference matters, ask
    // slot() or macroCount() instead.
    Bytes blockAt(std::uint16_t client, int slot) {
        XHandle handle = store.slot(client - 1, slot);
        if (!handle)
            return {};
        const auto* bytes = static_cast<const std::uint8_t*>(memory.lock(handle));
        Bytes copy(bytes, bytes + memory.size(handle));
        memory.unlock(handle);
        return copy;
    }

    // A file that cannot be opened reads as no bytes, so a missing file shows up as a size
    // mismatch.
    Bytes readFile() const {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Writes only the first length bytes, which makes a truncated file; length must not exceed the
    // size of bytes. What the file held before is dropped.
    void writeFile(const Bytes& bytes, std::size_t length) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
    }
    void writeFile(const Bytes& bytes) const { writeFile(bytes, bytes.size()); }

    std::filesystem::path directory;
    std::string path;
    // Must stay before the store, which is built on it: members are constructed in this order and
    // destroyed in reverse, so the memory outlives the store.
    XGlobalMemory memory;
    MacroStore store{memory};
};

TEST_F(MacroFileTest, SaveWritesHeaderTableAndBlocksAtTheirSize) {
    const std::uint16_t client = logOn(16);
    // Bytes 0 and 200 lie outside the version and capacity words; saving has to carry them over
    // unchanged.
    store.header(0)[0] = 0xEE;
    store.header(0)[200] = 0x77;
    const XHandle first = put(client, 0, pattern(32, 1));
    const XHandle third = put(client, 2, pattern(48, 100));
    ASSERT_TRUE(saveMacroFile(store, client, path.c_str()));

    const Bytes file = readFile();
    // 256 for the header, 16 * 4 for the table, then 2 + 32 and 2 + 48 for the two blocks.
    ASSERT_EQ(file.size(), 404u);
    EXPECT_EQ(file[0], 0xEE);
    EXPECT_EQ(file[200], 0x77);
    EXPECT_EQ(wordAt(file, 6), 263);
    EXPECT_EQ(wordAt(file, 8), 16);
    // Saving stamps the version into the store's own header as well as into the file.
    EXPECT_EQ(store.version(0), 263);
    // A filled slot's entry is its handle, an empty slot's is 0.
    EXPECT_EQ(doubleWordAt(file, 256), first);
    EXPECT_EQ(doubleWordAt(file, 260), 0u);
    EXPECT_EQ(doubleWordAt(file, 264), third);
    for (int slot = 3; slot < 16; ++slot)
        EXPECT_EQ(doubleWordAt(file, 256 + 4 * slot), 0u);
    // The table ends at 256 + 64 = 320. Slot 1 is empty and takes no room, so the second size word
    // follows the first block at 322 + 32 = 354.
    EXPECT_EQ(wordAt(file, 320), 32);
    EXPECT_EQ(Bytes(file.begin() + 322, file.begin() + 354), pattern(32, 1));
    EXPECT_EQ(wordAt(file, 354), 48);
    EXPECT_EQ(Bytes(file.begin() + 356, file.end()), pattern(48, 100));
}

TEST_F(MacroFileTest, AnEmptyStoreSavesHeaderAndTableOnly) {
    const std::uint16_t client = logOn(16);
    ASSERT_TRUE(saveMacroFile(store, client, path.c_str()));
    EXPECT_EQ(readFile().size(), 256u + 4 * 16);
    store.freeMacros(client);
    const std::uint16_t again = logOn(20);
    ASSERT_TRUE(saveMacroFile(store, again, path.c_str()));
    // Four more slots add 16 bytes of table: 336 instead of 320.
    EXPECT_EQ(readFile().size(), 256u + 4 * 20);
}

TEST_F(MacroFileTest, CapacityIsTheLargerOfStoreAndFile) {
    const Bytes block = pattern(24, 9);
    // 20 slots in the file, a client with 16: the row grows and slot 19 is read.
    writeFile(makeFile(263, 20, {{0, block}, {19, block}}));
    const std::uint16_t small = logOn(16);
    ASSERT_TRUE(loadMacroFile(store, small, path.c_str()));
    EXPECT_EQ(store.capacity(small - 1), 20);
    EXPECT_EQ(blockAt(small, 19), block);
    EXPECT_EQ(store.macroCount(small), 2u);

    // 16 slots in the file, a client with 20: only 16 table entries are read before the blocks.
    writeFile(makeFile(263, 16, {{15, block}}));
    // Reading 20 entries here would swallow 16 bytes of block data, as the size word of slot 15
    // already stands at 256 + 64 = 320.
    const std::uint16_t large = logOn(20);
    ASSERT_TRUE(loadMacroFile(store, large, path.c_str()));
    EXPECT_EQ(store.capacity(large - 1), 20);
    EXPECT_EQ(blockAt(large, 15), block);
    EXPECT_EQ(store.macroCount(large), 1u);
}

TEST_F(MacroFileTest, OldFilesWithTwoByteEntriesAreSavedAs263) {
    const Bytes one = pattern(10, 1);
    const Bytes two = pattern(30, 2);
    // Version 256 is the last with two-byte entries, so this table takes 8 bytes and the first
    // size word stands at 264.
    writeFile(makeFile(256, 4, {{1, one}, {3, two}}));
    const std::uint16_t client = logOn(4);
    ASSERT_TRUE(loadMacroFile(store, client, path.c_str()));
    EXPECT_EQ(store.version(0), 256) << "the file's version stands until the next save";
    EXPECT_EQ(blockAt(client, 1), one);
    EXPECT_EQ(blockAt(client, 3), two);
    ASSERT_TRUE(saveMacroFile(store, client, path.c_str()));
    const Bytes saved = readFile();
    EXPECT_EQ(wordAt(saved, 6), 263);
    // The table has grown from 8 to 16 bytes, while the blocks keep their sizes.
    ASSERT_EQ(saved.size(), 256u + 16 + (2 + 10) + (2 + 30));
    EXPECT_EQ(doubleWordAt(saved, 256), 0u);
    EXPECT_NE(doubleWordAt(saved, 260), 0u);
    // The first size word has moved from 264 to 272, behind the wider table.
    EXPECT_EQ(wordAt(saved, 272), 10);
}

TEST_F(MacroFileTest, TheTableEntryGrowsToFourBytesAtVersion257) {
    const Bytes one = pattern(10, 1);
    const Bytes two = pattern(30, 2);
    // Takes both sides of the boundary, and the values farther off, to show that the version is
    // compared and not matched against a list. A wrong entry width would shift the table against
    // the blocks, so the empty slots 0 and 2 are checked as well as the filled ones.
    for (std::uint16_t version : {0, 255, 256, 257, 258, 263}) {
        writeFile(makeFile(version, 4, {{1, one}, {3, two}}));
        const std::uint16_t client = logOn(4);
        ASSERT_TRUE(loadMacroFile(store, client, path.c_str())) << version;
        EXPECT_EQ(store.version(client - 1), version);
        EXPECT_EQ(blockAt(client, 0), Bytes()) << version;
        EXPECT_EQ(blockAt(client, 1), one) << version;
        EXPECT_EQ(blockAt(client, 2), Bytes()) << version;
        EXPECT_EQ(blockAt(client, 3), two) << version;
        EXPECT_EQ(store.macroCount(client), 2u) << version;
    }
}

TEST_F(MacroFileTest, LoadThenSaveReproducesTheFile) {
    Bytes original =
        makeFile(263, 8, {{0, pattern(8, 0)}, {5, pattern(4000, 3)}, {7, pattern(5000, 4)}}, 0x5A);
    original[6] = 0x07; // keep the version a saved file has
    writeFile(original);
    const std::uint16_t client = logOn(8);
    ASSERT_TRUE(loadMacroFile(store, client, path.c_str()));
    ASSERT_TRUE(saveMacroFile(store, client, path.c_str()));
    const Bytes saved = readFile();
    ASSERT_EQ(saved.size(), original.size());
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 256, original.begin()));
    // Entries are compared only as zero or not: the saved ones are this run's handles, the
    // original ones are makeFile()'s 0x40 + slot.
    for (std::size_t at = 256; at < 256 + 8 * 4; at += 4)
        EXPECT_EQ(doubleWordAt(saved, at) != 0, doubleWordAt(original, at) != 0) << at;
    // Size words and block bytes start after the 8 * 4 = 32 bytes of table and must match exactly.
    EXPECT_TRUE(std::equal(saved.begin() + 256 + 32, saved.end(), original.begin() + 256 + 32));
}

TEST_F(MacroFileTest, ATruncatedFileFailsAndLeavesNoUnreadSlot) {
    const Bytes first = pattern(12, 1);
    const Bytes second = pattern(20, 50);
    const Bytes file = makeFile(263, 4, {{1, first}, {3, second}});
    // 256 + 16 + 2 + 12 = 286: a file of at least this length holds the first block whole.
    const std::size_t firstEnd = 256 + 16 + 2 + first.size();
    // Every length short of the full 308 bytes, so the cut falls once at each place in header,
    // table, size words and blocks.
    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        writeFile(file, length);
        const std::uint16_t client = logOn(4);
        // This macro and the header byte below show whether a load had begun to change the store
        // before it failed.
        put(client, 0, pattern(16, 7));
        store.header(client - 1)[100] = 0x33;
        EXPECT_FALSE(loadMacroFile(store, client, path.c_str()));
        // The header must be read whole before the store is touched. From 256 bytes on, the old
        // macros are already gone when the load fails.
        if (length < 256) {
            EXPECT_EQ(store.macroCount(client), 1u) << "a file without a whole header changes nothing";
            EXPECT_EQ(store.header(client - 1)[100], 0x33);
        } else {
            EXPECT_EQ(store.slot(client - 1, 0), 0u) << "the old macro was freed";
            // At 285 bytes one byte of the block is missing, and the slot must then be empty, not
            // partly filled.
            EXPECT_EQ(blockAt(client, 1), length >= firstEnd ? first : Bytes{});
            EXPECT_EQ(store.slot(client - 1, 2), 0u);
            EXPECT_EQ(store.slot(client - 1, 3), 0u) << "an unread block is never taken for a macro";
            EXPECT_EQ(store.capacity(client - 1), 4);
        }
        store.freeMacros(client);
    }
    // The same file uncut loads, so the failures above come from the cut alone.
    writeFile(file);
    const std::uint16_t client = logOn(4);
    EXPECT_TRUE(loadMacroFile(store, client, path.c_str()));
    EXPECT_EQ(blockAt(client, 3), second);
}

TEST_F(MacroFileTest, DamagedFilesLeaveAConsistentStore) {
    const Bytes intact = makeFile(263, 6, {{0, pattern(40, 1)}, {2, pattern(5000, 2)}, {5, pattern(8, 3)}});
    // A fixed seed makes each round the same in every run, so the round number in a failure is
    // enough to repeat it.
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps without undefined behaviour, which the sequence relies on.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // Damage lands in the version, capacity, table and size words as well as in block bytes.
    const std::size_t hotSpots[] = {6, 7, 8, 9, 256, 257, 264, 280, 281, 322, 323};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Bytes damaged = intact;
        for (int flips = 1 + next() % 3; flips > 0; --flips) {
            const std::size_t at =
                next() % 2 ? hotSpots[next() % std::size(hotSpots)] : next() % damaged.size();
            damaged[at] = static_cast<std::uint8_t>(next() >> 16);
        }
        // Some rounds also cut the file short, so damage and truncation meet.
        writeFile(damaged, next() % 4 ? damaged.size() : next() % damaged.size());
        const std::uint16_t client = logOn(6);
        // Whether it loads depends on where the damage fell; the store must hold up either way.
        (void)loadMacroFile(store, client, path.c_str());
        const std::uint16_t capacity = store.capacity(client - 1);
        // A damaged capacity word may enlarge the row but never shrink it below the 6 slots logged
        // on with.
        EXPECT_GE(capacity, 6);
        EXPECT_LE(store.macroCount(client), capacity);
        for (int slot = 0; slot < capacity; ++slot) {
            // The table in a file holds handles from the run that saved it. One left in a slot
            // whose block was not read would look like a macro and fail to lock.
            if (XHandle handle = store.slot(client - 1, slot)) {
                ASSERT_NE(memory.lock(handle), nullptr) << "slot " << slot << " holds no real block";
                memory.unlock(handle);
            }
        }
        store.freeMacros(client);
    }
}

TEST_F(MacroFileTest, EmptyTablesAndBlocksLoad) {
    // Nothing to copy for them: the sanitizer build aborts on a copy into no buffer.
    struct Case {
        const char* what;
        Bytes file;
        std::uint32_t macros;
    } cases[] = {
        {"capacity 0", makeFile(263, 0, {}), 0},
        {"a block of 0 bytes", makeFile(263, 2, {{1, Bytes{}}}), 1},
        {"capacity 0 in an old file", makeFile(256, 0, {}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.file, c.file.size());
        const std::uint16_t client = logOn(4);
        EXPECT_TRUE(loadMacroFile(store, client, path.c_str()));
        // The block of 0 bytes still fills its slot and counts as a macro.
        EXPECT_EQ(store.macroCount(client), c.macros);
        store.freeMacros(client);
    }
}

TEST_F(MacroFileTest, LoadingIntoAFullStoreFreesItsMacrosFirst) {
    const std::uint16_t client = logOn(4);
    // The handle is kept so that the memory can be asked about the block after the load.
    const XHandle old = put(client, 2, pattern(5000, 1));
    writeFile(makeFile(263, 4, {{0, pattern(16, 2)}}));
    ASSERT_TRUE(loadMacroFile(store, client, path.c_str()));
    // The size of a released handle is 0, which tells a freed block from one merely taken out of
    // its slot.
    EXPECT_EQ(memory.size(old), 0u) << "the old macro's block is released";
    EXPECT_EQ(store.slot(client - 1, 2), 0u);
    EXPECT_EQ(store.macroCount(client), 1u);
}

TEST_F(MacroFileTest, AFailedAllocationKeepsWhatWasLoaded) {
    const std::uint16_t client = logOn(4);
    writeFile(makeFile(263, 4, {{0, pattern(16, 2)}, {1, pattern(6000, 3)}, {2, pattern(16, 4)}}));
    ASSERT_NE(memory.alloc(kFlags, 1), 0u) << "a pool exists, so the small block needs no new memory";
    // Leaves 100 bytes to spare: the 16 bytes of slot 0 fit into the pool, while the 6000 of slot
    // 1 need new memory and are refused.
    setMemoryLimit(memBytesInUse() + 100);
    EXPECT_FALSE(loadMacroFile(store, client, path.c_str()));
    EXPECT_EQ(blockAt(client, 0), pattern(16, 2));
    EXPECT_EQ(store.slot(client - 1, 1), 0u);
    // Its 16 bytes are no larger than slot 0's, yet the slot is empty: loading stops at the first
    // block that fails.
    EXPECT_EQ(store.slot(client - 1, 2), 0u);
}

TEST_F(MacroFileTest, MissingFilesAndUnknownClientsFail) {
    const std::uint16_t client = logOn(4);
    put(client, 0, pattern(16, 2));
    EXPECT_FALSE(loadMacroFile(store, client, (directory / "missing.tvm").c_str()));
    EXPECT_EQ(store.macroCount(client), 1u) << "the store is unchanged";
    writeFile(makeFile(263, 4, {}));
    // Only one client has logged on, so 2, 0 and 17 name no row, though the file itself is good.
    EXPECT_FALSE(loadMacroFile(store, 2, path.c_str()));
    EXPECT_FALSE(loadMacroFile(store, 0, path.c_str()));
    EXPECT_FALSE(saveMacroFile(store, 17, path.c_str()));
    EXPECT_FALSE(saveMacroFile(store, client, (directory / "no-such-dir" / "x.tvm").c_str()));
}

TEST_F(MacroFileTest, AFailedWriteReturnsZeroAndKeepsTheOldFile) {
    const std::uint16_t client = logOn(16);
    put(client, 0, pattern(3000, 1));
    const Bytes old = makeFile(263, 2, {{1, pattern(40, 5)}});
    writeFile(old);

    // A file-size limit makes the write fail part-way, as a full disk would.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG; by default the signal would
    // end the test process.
    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // The save needs 256 + 64 + 2 + 3000 = 3322 bytes, so it fails after a part has been written.
    // Only the soft limit is lowered, as a lowered hard limit could not be raised again without
    // privileges.
    limited.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Status result = saveMacroFile(store, client, path.c_str());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal handling hold for the whole process, so both are put back before any check
    // reports or returns.
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(result);
    EXPECT_EQ(result.error().code, EFBIG);
    // The old content must survive whole, so the new file may not be written over it in place.
    EXPECT_EQ(readFile(), old);
    EXPECT_EQ(store.version(0), 0) << "a save that did not happen changes nothing";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1)
        << "no temporary file left";
}

TEST_F(MacroFileTest, ABlockTooLargeForItsSizeWordIsNotSaved) {
    const std::uint16_t client = logOn(4);
    // One byte more than a 16-bit size can hold: 65536 would be stored as 0.
    put(client, 0, pattern(0x10000, 1));
    writeFile(makeFile(263, 4, {}));
    const Bytes old = readFile();
    EXPECT_FALSE(saveMacroFile(store, client, path.c_str()));
    EXPECT_EQ(readFile(), old);
}

TEST_F(MacroFileTest, SavedFilesArePrivateWhateverTheOldModeWas) {
    const std::uint16_t client = logOn(4);
    writeFile(makeFile(263, 4, {}));
    ::chmod(path.c_str(), 0644);
    // The old file has just been made readable by others, so a save that kept its mode would fail
    // below.
    ASSERT_TRUE(saveMacroFile(store, client, path.c_str()));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask leaves the permission and special bits and drops the file type.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "macros may hold typed passwords";
}

} // namespace

} // namespace tarv::test
