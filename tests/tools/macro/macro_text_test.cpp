/*
 * Checks the conversion between file text and macro text, the mapping of offsets to positions, and
 * the export format in both directions. Most tests walk a table of cases, with a trace naming the
 * case that failed.
 */
#include "tools/macro/macro_text.h"

#include <gtest/gtest.h>

namespace tarv::test {

using namespace tarv::macrotool;
namespace {

TEST(MacroTextTest, FileLinesBecomeTheLanguagesLinesAndBack) {
    struct Case {
        const char* file;
        const char* macro;
        const char* fileAgain; // what the macro text is written back as
    };
    // Macro text has \r\n between its lines and no ending after the last, while a file line ends
    // with \n. So "abc\n" becomes "abc", and only a second \n leaves a line break in the macro. A
    // lone \r is no line end and stays.
    const Case cases[] = {
        {"", "", "\n"},
        {"\n", "", "\n"},
        {"abc", "abc", "abc\n"},
        {"abc\n", "abc", "abc\n"},
        {"abc\n\n", "abc\r\n", "abc\n\n"},
        {"a\nb\n", "a\r\nb", "a\nb\n"},
        {"a\r\nb\r\n\r\n", "a\r\nb\r\n", "a\nb\n\n"},
        {"a~\n_enter\n", "a~\r\n_enter", "a~\n_enter\n"},
        {"lone\rcarriage\n", "lone\rcarriage", "lone\rcarriage\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(test.file)));
        std::string macro = fileTextToMacroText(test.file);
        EXPECT_EQ(macro, test.macro);
        EXPECT_EQ(macroTextToFileText(macro), test.fileAgain);
        // File text may change on the way, as "abc" gains a final \n, but macro text has to
        // survive the round trip exactly.
        EXPECT_EQ(fileTextToMacroText(macroTextToFileText(macro)), macro);
    }
}

TEST(MacroTextTest, PositionsCountLinesAndCharacters) {
    const std::string text = "ab\r\n\xC3\xA9_hme\r\n\r\nx";
    struct Case {
        std::size_t offset;
        Position position;
    };
    // The two bytes at offsets 4 and 5 are one character, so offset 6 is column 2. The \n at 3
    // shares column 3 with its \r, and 999 is held to the end of the text, the same as 15.
    const Case cases[] = {
        {0, {1, 1}}, {2, {1, 3}},  {3, {1, 3}},  {4, {2, 1}},  {6, {2, 2}},
        {7, {2, 3}}, {13, {3, 1}}, {14, {4, 1}}, {15, {4, 2}}, {999, {4, 2}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.offset);
        EXPECT_EQ(positionOf(text, test.offset), test.position);
    }
}

TEST(MacroTextTest, AnExportReadsBackWithTheSameMacros) {
    // Each entry strains the format in its own way: repeated spaces, lines that begin with "@", no
    // text at all, nothing but line breaks, and contents that look like the format's keywords.
    std::vector<ExportedMacro> macros = {
        {"Backup", "nightly copy", "cd /srv_enter\r\n_execute   tar", 0},
        {"At signs", "", "@home\r\n@@twice\r\n", 0},
        {"Empty", "", "", 0},
        {"#7", "", "\r\n\r\n", 0},
        {"Looks like a keyword", "@end", "@end\r\n@macro x", 0},
    };
    std::string text = writeExport(macros);
    Result<std::vector<ExportedMacro>> read = parseExport(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Stops the test on a different count, since the loop indexes both lists.
    ASSERT_EQ(read->size(), macros.size());
    for (std::size_t i = 0; i < macros.size(); ++i) {
        SCOPED_TRACE(macros[i].name);
        EXPECT_EQ((*read)[i].name, macros[i].name);
        EXPECT_EQ((*read)[i].comment, macros[i].comment);
        EXPECT_EQ((*read)[i].text, macros[i].text);
    }
    // The first text line of "Backup": after three comment lines, a blank, the name and the comment.
    EXPECT_EQ((*read)[0].firstLine, 7);
}

TEST(MacroTextTest, AnExportByHandWithWindowsLinesAndComments) {
    Result<std::vector<ExportedMacro>> read =
        parseExport("# mine\r\n\r\n@macro Hello\r\nhi_enter\r\n@end\r\n# more\r\n@macro Bye\r\n@end");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ASSERT_EQ(read->size(), 2u);
    // The line break before "@end" belongs to the format, not to the text.
    EXPECT_EQ((*read)[0].text, "hi_enter");
    EXPECT_EQ((*read)[0].firstLine, 4);
    EXPECT_EQ((*read)[1].name, "Bye");
    EXPECT_EQ((*read)[1].text, "");
}

TEST(MacroTextTest, ABrokenExportNamesItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"@macro A\nabc\n", "line 1: the macro \"A\" has no \"@end\""},
        {"\n\nstray text\n", "line 3: expected \"@macro NAME\", found \"stray text\""},
        {"@macro \n@end\n", "line 1: the macro has no name"},
        {"@macro A\n@comment c\n@nonsense\n@end\n",
         "line 3: unknown line \"@nonsense\" (write \"@@\" for a text line that begins with \"@\")"},
        {"@macro A\n@end\n@end\n", "line 3: expected \"@macro NAME\", found \"@end\""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        Result<std::vector<ExportedMacro>> read = parseExport(test.text);
        // Stops here on success, because there would be no error to read below.
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message, test.error);
    }
}

} // namespace
} // namespace tarv::test
