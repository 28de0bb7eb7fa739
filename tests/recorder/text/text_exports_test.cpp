/*
 * Exercises the exported calls that compile macro text into a logged-on client's slots and turn
 * slots back into text. The fixture logs a client on before each test, and the tests pass that
 * client number through ids[0] and read the chosen slot from ids[1]. Timing and the memory limit
 * are library-wide state, so they are put back after each test. Refused compiles are checked for
 * what they leave untouched as well as for their code.
 */
#include "recorder/tarvhook.h"

#include "platform/core/memory.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarv::test {

namespace {

// The low 16 bits of the result are the memory handle. The text is copied before the unlock and
// free, since the pointer belongs to the block, and the marker keeps a failed lock apart from an
// empty text.
std::string textOf(std::uint32_t result) {
    auto handle = static_cast<std::uint16_t>(result & 0xFFFF);
    const char* text = static_cast<const char*>(tarvMemLock(handle));
    std::string out = text ? text : "<no block>";
    tarvMemUnlock(handle);
    tarvMemFree(handle);
    return out;
}

// TEXTTOMACRO takes a writable, terminated buffer, so the source is copied and given its own zero
// byte. Callers that ignore the error range get a local dummy for it.
std::uint16_t compile(const std::string& source, std::uint16_t* ids, std::uint16_t* range = nullptr) {
    std::vector<char> copy(source.begin(), source.end());
    copy.push_back('\0');
    std::uint16_t unused[2] = {0, 0};
    return TEXTTOMACRO(copy.data(), ids, range ? range : unused, 0, 100);
}

class TextExports : public ::testing::Test {
  protected:
    void SetUp() override { m_client = RECORDERLOGON(2, 0, 0); }
    void TearDown() override {
        resetMemoryLimit();
        SETMACROTIMING(500);
        FREEMACROS(m_client);
    }
    std::uint16_t m_client = 0;
};

TEST_F(TextExports, CompiledMacrosTakeNewSlotsAndConvertBack) {
    ASSERT_NE(m_client, 0);
    std::uint16_t ids[2] = {m_client, 0};
    ASSERT_EQ(compile("Hello World", ids), TTM_OK);
    EXPECT_EQ(ids[1], 1);
    ASSERT_EQ(compile("_execute a.exe\r\n_execute b.exe", ids), TTM_OK);
    EXPECT_EQ(ids[1], 2);
    // The client logged on with two slots, so this third macro needs the row to grow.
    ASSERT_EQ(compile("_home", ids), TTM_OK);
    EXPECT_EQ(ids[1], 3) << "a full row grows";
    EXPECT_EQ(MACROCOUNT(m_client), 3u);

    EXPECT_EQ(textOf(MACROTOTEXT(m_client, 1, 0xFFFFFFFF, 100)), "Hello World");
    EXPECT_EQ(textOf(MACROTOTEXT(m_client, 2, 0xFFFFFFFF, 100)), "_execute   a.exe\r\n_execute   b.exe");
    EXPECT_EQ(textOf(MACROTOTEXT(m_client, 3, 0xFFFFFFFF, 100)), "_home ");

    FREEMACRO(m_client, 1);
    ASSERT_EQ(compile("x", ids), TTM_OK);
    EXPECT_EQ(ids[1], 1) << "the first free slot, before the others";
}

TEST_F(TextExports, NumbersThatNameNoMacro) {
    // Client 0 yields no block at all, while the other bad numbers below yield a block holding an
    // empty text, which still has to be freed.
    EXPECT_EQ(MACROTOTEXT(0, 1, 0xFFFFFFFF, 100), 0u);
    EXPECT_EQ(textOf(MACROTOTEXT(m_client, 0, 0xFFFFFFFF, 100)), "");
    EXPECT_EQ(textOf(MACROTOTEXT(m_client, 2, 0xFFFFFFFF, 100)), "") << "an empty slot";
    EXPECT_EQ(textOf(MACROTOTEXT(m_client, 999, 0xFFFFFFFF, 100)), "");
    EXPECT_EQ(textOf(MACROTOTEXT(17, 1, 0xFFFFFFFF, 100)), "");

    std::uint16_t ids[2] = {0, 77};
    EXPECT_EQ(compile("ab", ids), TTM_FAILED);
    ids[0] = 15;
    EXPECT_EQ(compile("ab", ids), TTM_FAILED) << "a client that is not logged on";
    EXPECT_EQ(ids[1], 77);
}

TEST_F(TextExports, ErrorsStoreNothingAndSelectTheRange) {
    std::uint16_t ids[2] = {m_client, 9};
    std::uint16_t range[2] = {0, 0};
    EXPECT_EQ(compile("ab\r\n_bogus", ids, range), TTM_NOTKEYWORD);
    // "ab\r\n" is four characters, so the six characters of _bogus cover positions 4 to 10, the
    // end being exclusive.
    EXPECT_EQ(range[0], 4);
    EXPECT_EQ(range[1], 10);
    EXPECT_EQ(compile("_mouseMove 1", ids, range), TTM_BADARGUMENT);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 10);
    // Each letter compiles to two records, so 3275 letters need 6550, one more than the 6549 used
    // as the largest working size further down.
    EXPECT_EQ(compile(std::string(3275, 'a'), ids, range), TTM_TOOMANYRECORDS);
    EXPECT_EQ(ids[1], 9);
    EXPECT_EQ(MACROCOUNT(m_client), 0u);
}

TEST_F(TextExports, UsesTheLibraryMacroTiming) {
    SETMACROTIMING(250);
    std::uint16_t ids[2] = {m_client, 0};
    ASSERT_EQ(compile("ab", ids), TTM_OK);
    rec::MacroStore& store = rec::macroStore();
    // Client and macro numbers count from 1 in the exports but from 0 in the store.
    const auto* bytes = static_cast<const std::uint8_t*>(store.lockMacro(m_client - 1, ids[1] - 1));
    ASSERT_NE(bytes, nullptr);
    MacroRecord last;
    // Two letters make four records of 10 bytes after the 8-byte header, so the last one starts at
    // byte 38 of 48.
    std::memcpy(&last, bytes + 8 + 3 * sizeof(MacroRecord), sizeof(last));
    EXPECT_EQ(store.memory().size(store.slot(m_client - 1, ids[1] - 1)), 8u + 4 * 10);
    store.unlockMacro(m_client - 1, ids[1] - 1);
    EXPECT_EQ(std::uint32_t{last.time}, 250u);
}

TEST_F(TextExports, NoMemoryForTheStoredCopyIsCodeFive) {
    // The compiled block (up to its largest working size) fits; a second copy of it does not.
    const std::string text(3000, 'a');
    // 3000 letters give 6000 records, or 60008 bytes, and two copies would need 120016. The
    // allowance above present use is 65562.
    setMemoryLimit(memBytesInUse() + 8 + 6549 * 10 + 64);
    std::uint16_t ids[2] = {m_client, 0};
    EXPECT_EQ(compile(text, ids), TTM_FAILED);
    EXPECT_EQ(MACROCOUNT(m_client), 0u);
    resetMemoryLimit();
    EXPECT_EQ(compile(text, ids), TTM_OK);
}

} // namespace

} // namespace tarv::test
