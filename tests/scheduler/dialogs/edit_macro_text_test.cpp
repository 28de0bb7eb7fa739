/*
 * Checks the conversions a macro's text goes through around the edit dialog. Text from the library
 * has CR LF line ends, the edit box holds LF alone, and the compiler gets a bounded,
 * NUL-terminated copy with CR LF again. Since each line end is one byte longer in that copy, the
 * error offsets the compiler reports are mapped back to character positions of the edit box.
 */
#include "scheduler/dialogs/edit_macro_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarv::test {
namespace {

TEST(EditMacroText, LineEndsChangeBetweenTheLibraryAndTheEditBox) {
    EXPECT_EQ(toEditText("ab\r\n_home\r\ncd"), "ab\n_home\ncd");
    EXPECT_EQ(toEditText("a\rb\n"), "a\rb\n") << "only CR LF pairs are line ends";
    char buffer[32];
    // The 11 characters hold two line ends, and each gains a CR, so 13 bytes are written. The NUL
    // is not counted.
    EXPECT_EQ(copyForCompiler("ab\n_home\ncd", buffer, sizeof buffer), 13u);
    EXPECT_STREQ(buffer, "ab\r\n_home\r\ncd");
}

TEST(EditMacroText, TheCompilerGetsAtMost4999Bytes) {
    struct Case {
        std::string text;
        std::size_t copied;
        const char* name;
    } cases[] = {
        {std::string(4999, 'a'), 4999, "4999 characters fit"},
        {std::string(5000, 'a'), 4999, "the 5000th is cut"},
        {std::string(6000, 'a'), 4999, "so is everything after it"},
        {std::string(4998, 'a') + "\nb", 4999, "a line end that does not fit whole leaves its CR"},
        {std::string(4997, 'a') + "\nb", 4999, "a line end that fits"},
        {"", 0, "empty"},
    };
    for (const Case& c : cases) {
        // The buffer starts full of 'x', so the NUL found below can only have been put there by
        // the copy, also for the empty text.
        std::vector<char> buffer(kCompileBufferSize, 'x');
        EXPECT_EQ(copyForCompiler(c.text, buffer.data(), buffer.size()), c.copied) << c.name;
        EXPECT_EQ(buffer[c.copied], '\0') << c.name;
    }
    std::vector<char> buffer(kCompileBufferSize);
    copyForCompiler(std::string(4997, 'a') + "\nb", buffer.data(), buffer.size());
    // 4997 letters and CR LF make exactly 4999 bytes, so the 'b' is dropped. Offset 4995 shows the
    // last two letters, the whole line end and then the NUL.
    EXPECT_EQ(std::string(buffer.data() + 4995), "aa\r\n");
}

TEST(EditMacroText, ErrorRangesPointAtTheCharactersOfTheEditBox) {
    // "ab" CR LF "_bogus x": the keyword is bytes 4 to 10 of the compiler's copy.
    const std::string text = "ab\n_bogus x";
    // One CR stands before the keyword, so both ends move back by one: 4 to 3 and 10 to 9.
    EXPECT_EQ(editRangeOf(text, 4, 10), (CharacterRange{3, 9}));
    EXPECT_EQ(editRangeOf(text, 0, 0), (CharacterRange{0, 0}));
    EXPECT_EQ(editRangeOf(text, 3, 3), (CharacterRange{2, 2})) << "between CR and LF: the line end";
    // The compiler's copy has 12 bytes and the edit text 11 characters, so byte 12 is already the
    // end and 200 is held to it.
    EXPECT_EQ(editRangeOf(text, 12, 200), (CharacterRange{11, 11})) << "past the end: the end";
    // A two-byte letter counts as one character.
    EXPECT_EQ(editRangeOf("\xC3\xA9_x y", 2, 4), (CharacterRange{1, 3}));
    EXPECT_EQ(editRangeOf("\xC3\xA9_x y", 1, 1), (CharacterRange{0, 0})) << "inside a character: its start";
}

TEST(EditMacroText, StatusTextsKeepTheirBlanks) {
    struct Case {
        std::int16_t result;
        const char* status;
    } cases[] = {
        {0, " Compile successful."},
        {4, " Low Memory. Macro not compiled."},
        {14, " Error: Not a keyword."},
        {16, " Error in argument. "},
        {5, " Unknown Error: Compile Failed"},
        {8, " Unknown Error: Compile Failed"},
        {-1, " Unknown Error: Compile Failed"},
        {15, " Unknown Error: Compile Failed"},
    };
    // Only 0, 4, 14 and 16 have a text of their own here. The neighbours 5, 8 and 15 and the
    // negative code share the general failure text.
    for (const Case& c : cases)
        EXPECT_EQ(compileStatus(c.result), c.status) << c.result;
}

} // namespace
} // namespace tarv::test
