/*
 * Checks the text that macroToText() writes for a macro block, byte for byte, together with the
 * size of its memory block and whether it was cut short. Records builds event macros and
 * specialBlock() the kinds that hold text or a list; convert() turns either into a Text to
 * compare. Where a limit shapes the text, compile() turns it back into records to show that it is
 * still a usable macro. The later tests cover the limits: line width, timing gaps, block growth,
 * the size ceiling, the record limit and refused memory.
 */
#include "recorder/text/macro_to_text.h"

#include "tests/recorder/text/text_test_support.h"

#include <gtest/gtest.h>

using namespace tarv::text;

namespace tarv::test {

namespace {

// Windows virtual-key codes, as the key records carry them. 0xA5 is the right Alt key, which the
// text names on its own, apart from Alt.
constexpr std::uint8_t kShift = 0x10;
constexpr std::uint8_t kCtrl = 0x11;
constexpr std::uint8_t kAlt = 0x12;
constexpr std::uint8_t kHome = 0x24;
constexpr std::uint8_t kAltGr = 0xA5;

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Each press becomes "_home ", six bytes and six columns, which makes line breaks and block growth
// easy to reckon.
Records homes(int count) {
    Records r;
    for (int i = 0; i < count; ++i)
        r.key(kHome);
    return r;
}

struct Golden {
    const char* name;
    Records records;
    // The exact bytes, with trailing blanks and line ends: in this text they can stand for typed
    // keys.
    std::string text;
};

// A typed Enter is written as a bare line break after literal text, so a break that only separates
// letters from a word gets a tilde before it: A, Enter, Home gives "a", break, "_home", while A,
// Home gives "a~", break, "_home". After a word, Enter, Space and Tab become words themselves,
// because blanks and breaks there are mere separators. Literal underscores and tildes are doubled
// to tell them from these marks.
TEST(MacroToText, EventMacroGoldens) {
    // Mouse coordinates are signed 16-bit values: 0xFFFB is written as -5 and 0x8000 as -32768,
    // while a pause of 40000 stays 40000. In ThirtyHomes, 17 words take 102 columns and the next
    // would reach 107, past the 105 at which a line of width 100 breaks.
    const Golden goldens[] = {
        {"HelloWorld",
         Records().shifted('H').keys({'E', 'L', 'L', 'O', 0x20}).shifted('W').keys({'O', 'R', 'L', 'D'}),
         "Hello World"},
        {"LetterEnterLetter", Records().keys({'A', 0x0D, 'B'}), "a\r\nb"},
        {"HomeThenLetter", Records().keys({kHome, 'A'}), "_home \r\na"},
        {"LetterThenHome", Records().keys({'A', kHome}), "a~\r\n_home "},
        {"LetterEnterHome", Records().keys({'A', 0x0D, kHome}), "a\r\n_home "},
        {"BlanksAfterWordAreWords", Records().keys({kHome, 0x0D, 0x20, 0x09}), "_home _enter _space _tab "},
        {"CtrlC", Records().down(kCtrl).key('C').up(kCtrl), "_controlDown  C _controlUp  "},
        {"ShiftHome", Records().shifted(kHome), "_shiftDown _home _shiftUp  "},
        {"MouseLines",
         Records()
             .mouse(WM_MOUSEMOVE, 100, 200)
             .mouse(WM_LBUTTONDOWN, 100, 200)
             .mouse(WM_LBUTTONUP, 100, 200)
             .key('A'),
         "_mouseMove    100  200\r\n_LbuttonDown  100  200\r\n_LbuttonUp    100  200\r\na"},
        {"PauseThenLetter", Records().pause(5).key('A'), "_pause 5\r\na"},
        {"FunctionKeys", Records().keys({0x70, 0x7B}), "_F 1  _F 12  "},
        {"UnderscoreRunAndTilde",
         Records().key('A').down(kShift).keys({0xBD, 0xBD}).up(kShift).keys({'B', 0x20}).shifted(0xC0),
         "a____b ~~"},
        {"Keypad", Records().keys({0x61, 0x6B}), "1+"},
        {"KeyWithoutRendering", Records().key(0x5B), "_error "},
        {"AltFThenX",
         Records().down(kAlt, WM_SYSKEYDOWN).down('F', WM_SYSKEYDOWN).up('F', WM_SYSKEYUP).up(kAlt).key('X'),
         "_altDown  F _altUp  \r\nx"},
        // AltGr is held as a word of its own and leaves the characters under it as written.
        {"AltGrQ", Records().key('A').down(kAltGr).key('Q').up(kAltGr).key('B'),
         "a~\r\n_altGrDown \r\nq~\r\n_altGrUp \r\nb"},
        {"ShiftAltGrQ", Records().down(kShift).down(kAltGr).key('Q').up(kAltGr).up(kShift),
         "_shiftDown _altGrDown \r\nQ~\r\n_altGrUp _shiftUp  "},
        {"AltGrHeldLongRepeatsItsKeyDown", Records().down(kAltGr).down(kAltGr).key('E').up(kAltGr),
         "_altGrDown \r\ne~\r\n_altGrUp "},
        {"ThirtyHomes", homes(30), repeat("_home ", 17) + "\r\n" + repeat("_home ", 13)},
        {"EmptyMacro", Records(), ""},
        // Beyond the listed cases: the smaller rules that decide a byte here and there.
        {"ShiftedTableAndKeypad", Records().shifted('1').shifted(0xDE).shifted(0x61).shifted(0x6D), "!\"!__"},
        {"SysShiftPressIsAnEmptyWord", Records().down(kShift, WM_SYSKEYDOWN).up(kShift),
         "_shiftDown  _shiftUp  "},
        {"ShiftOnCtrlWordLine", Records().down(kCtrl).shifted('A').up(kCtrl),
         "_controlDown  _shiftDown A _shiftUp  _controlUp  "},
        {"NamedKeys", Records().keys({0x08, 0x1B, 0x21, 0x22, 0x23, 0x25, 0x26, 0x27, 0x28, 0x2D, 0x2E}),
         "_backspace _escape _pageUp _pageDown _end _left _up _right _down _insert _delete "},
        {"LockAndPauseKeys", Records().keys({0x13, 0x14, 0x90, 0x91}),
         "_UserPause _capsLock _numLock _scrollLock "},
        {"MouseCoordinatesSigned", Records().mouse(WM_RBUTTONDOWN, 0xFFFB, 0x8000),
         "_RbuttonDown   -5 -32768\r\n"},
        {"MouseCoordinatesBelowTheSignBit", Records().mouse(WM_RBUTTONDOWN, 0, 0x7FFF),
         "_RbuttonDown    0 32767\r\n"},
        {"UnknownMessageIsEmptyWord", Records().key('A').add(0x0300, 0).key('B'), "a~\r\n \r\nb"},
        {"LiteralBlanksAfterLiteral", Records().keys({'A', 0x09, 0x20, 0x0D}), "a\t \r\n"},
        {"UnshiftedTableCharacters", Records().keys({0xC0, 0xBA, 0xDC, 0x30}), "`;\\0"},
        {"PauseIsUnsigned", Records().pause(40000), "_pause 40000\r\n"},
    };
    for (const Golden& golden : goldens) {
        Text out = convert(golden.records);
        EXPECT_EQ(out.text, golden.text) << golden.name;
        // A cut text could still match by chance of where it ends, so the flag is checked on its
        // own.
        EXPECT_FALSE(out.cut) << golden.name;
    }
}

TEST(MacroToText, WholeMacroKinds) {
    struct Case {
        const char* name;
        // Raw bytes instead of Records, since these macros hold a marker and text in place of key
        // records.
        std::vector<std::uint8_t> block;
        std::string text;
    };
    // An execute list is a run of zero-terminated strings. The length 12 is given because a
    // std::string built from the literal alone would end at the first zero, after a.exe.
    // 0xFFFFFFF3 is no known marker, so that block is read as an event macro and yields no text.
    const Case cases[] = {
        {"ExecuteList", specialBlock(MACRO_KIND_EXECUTE, std::string("a.exe\0b.exe\0", 12)),
         "_execute   a.exe\r\n_execute   b.exe"},
        {"EmptyExecuteList", specialBlock(MACRO_KIND_EXECUTE, ""), ""},
        {"RunMacro", specialBlock(MACRO_KIND_RUNMACRO, "Daily"), "_runMacro   Daily"},
        {"Desktop", specialBlock(MACRO_KIND_DESKTOP, ""), "_desktop"},
        {"DdeScriptAsStored", specialBlock(MACRO_KIND_DDE, "_dde\r\n_ddeExecute x"), "_dde\r\n_ddeExecute x"},
        {"NotAMarkerIsAnEventMacro", specialBlock(0xFFFFFFF3, "", 0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.block).text, c.text) << c.name;

    // A list without its closing empty string ends with the block.
    std::vector<std::uint8_t> unterminated = specialBlock(MACRO_KIND_EXECUTE, "abc");
    // With its last two bytes gone the list has no closing string, so the block's size must stop
    // the reading.
    unterminated.resize(unterminated.size() - 2);
    EXPECT_EQ(convert(unterminated).text, "_execute   abc");

    // Longer than the largest text of an event macro, and still not cut.
    std::string longScript = "_dde " + std::string(40000, 'x');
    Text dde = convert(specialBlock(MACRO_KIND_DDE, longScript));
    EXPECT_EQ(dde.text, longScript);
    // Strictly greater, as the closing zero needs a byte too.
    EXPECT_GT(dde.blockSize, longScript.size());
    EXPECT_FALSE(dde.cut);
}

TEST(MacroToText, NoBlockGivesAnEmptyText) {
    // No macro is no failure: the result is a first block of 256 bytes with an empty text in it. A
    // result of 0 is kept for refused memory.
    Text out = readText(macroToText(nullptr, 0, kNoTimingLines, 100));
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(out.blockSize, 256u);
    EXPECT_FALSE(out.cut);
}

TEST(MacroToText, ReadsNoRecordBeyondTheBlock) {
    std::vector<std::uint8_t> block = Records().keys({'A', 'B'}).block();
    // The low byte of the record count in the header. The block holds four records, a press and a
    // release for each key, so reading must be bounded by its size as well.
    block[0] = 200; // claims far more records than it holds
    EXPECT_EQ(convert(block).text, "ab");
}

TEST(MacroToText, LineBreaksAtWidthPlusFive) {
    // Width 10: "_home " twice is 12 columns, the third would reach 17 >= 15.
    EXPECT_EQ(convert(homes(3), kNoTimingLines, 10).text, "_home _home \r\n_home ");
    // The Shift prefix counts with its word.
    EXPECT_EQ(convert(Records().key(kHome).shifted(kHome), kNoTimingLines, 10).text,
              "_home \r\n_shiftDown _home \r\n_shiftUp  ");
    // A mouse word that is broken onto a new line does not end that line.
    EXPECT_EQ(convert(Records().key(kHome).mouse(WM_MOUSEMOVE, 1, 2).key(kHome), kNoTimingLines, 20).text,
              "_home \r\n_mouseMove      1    2 \r\n_home ");
    // A word that reaches the limit alone stays where it starts: the empty line before it would
    // type Enter.
    EXPECT_EQ(convert(Records().pause(46).mouse(WM_LBUTTONDOWN, 0xE5AB, 0xC9E9), kNoTimingLines, 20).text,
              "_pause 46\r\n_LbuttonDown -6741 -13847\r\n");
    // The word takes 25 columns, just the 20 + 5 at which a line breaks. As the first on its line
    // it is not moved, and it still ends the line, so the letter starts a new one.
    EXPECT_EQ(convert(Records().mouse(WM_LBUTTONDOWN, 0xE5AB, 0xC9E9).key('A'), kNoTimingLines, 20).text,
              "_LbuttonDown -6741 -13847\r\na");
}

TEST(MacroToText, TimingLines) {
    struct Case {
        const char* name;
        Records records;
        // A gap of this size or more gets a _time line: 500 counts at a threshold of 500, 499 does
        // not. With 0 even records at the same moment are timed.
        std::uint32_t threshold;
        std::string text;
    };
    // A gap runs from the last record that moved the clock. Key releases do not move it: A pressed
    // at 0 and released at 400, then B at 600, gives 600 and not 200. Nor does a Shift press that
    // leaves no word: Shift at 2000 and B at 2100 give 2100. The first record only starts the
    // clock. The difference is unsigned, so going from 1000 back to 400 gives 2^32 - 600 =
    // 4294966696.
    const Case cases[] = {
        {"GapBeforeLetter", Records().at(0).down('A').at(100).up('A').at(1000).down('B').at(1100).up('B'),
         500, "a _time  1000\r\nb"},
        {"GapAtThresholdCounts", Records().at(0).key('A').at(500).key('B'), 500, "a _time  500\r\nb"},
        {"GapBelowThreshold", Records().at(0).key('A').at(499).key('B'), 500, "ab"},
        {"KeyUpsDoNotMoveTheClock", Records().at(0).down('A').at(400).up('A').at(600).down('B'), 500,
         "a _time  600\r\nb"},
        {"UnsignedGap", Records().at(1000).key('A').at(400).key('B'), 500, "a _time  4294966696\r\nb"},
        {"TimingLineSeparatesWords", Records().at(0).key(kHome).at(900).key(kHome), 500,
         "_home  _time  900\r\n_home "},
        {"FirstMouseRecordStartsTheClock",
         Records()
             .at(1000)
             .mouse(WM_MOUSEMOVE, 100, 200)
             .at(1200)
             .key('A')
             .at(1900)
             .mouse(WM_MOUSEMOVE, 1, 2),
         500, "_mouseMove    100  200 a _time  700\r\n_mouseMove      1    2 "},
        {"DeferredShiftGetsItsOwnLine",
         Records().at(0).key(kHome).at(2000).down(kShift).at(2100).key(kHome).at(2300).up(kShift), 500,
         "_home  _time  2000\r\n_shiftDown _home _shiftUp  "},
        {"DeferredShiftWithoutWordStaysUnwritten",
         Records().at(0).key('A').at(2000).down(kShift).at(2100).key('B').up(kShift), 500,
         "a _time  2100\r\nB"},
        {"ShiftPressAsFirstRecordWritesNoGap", Records().at(5000).down(kShift).at(5100).key(kHome).up(kShift),
         500, "_shiftDown _home _shiftUp  "},
        {"ZeroThresholdTimesEveryTimedRecord", Records().at(0).key('A').key('B'), 0, "a _time  0\r\nb"},
        // Only a key record is Shift's own; a mouse x of 10000 ends in Shift's byte, 0x10.
        {"DeferredShiftBeforeAMouseRecord",
         Records().at(0).key('A').at(1000).down(kShift).at(2000).mouse(WM_LBUTTONDOWN, 10000, 20).up(kShift),
         500, "a _time  1000\r\n_shiftDown  _time  1000\r\n_LbuttonDown 10000   20 _shiftUp  "},
        // A compiled pause keeps the macro timing in its time, which is no moment of the macro.
        {"PauseIsNotTimed", Records().at(0).key('A').at(500).pause(2).at(5300).key('B'), 500,
         "a~\r\n_pause 2\r\n _time  5300\r\nb"},
        {"TimedSpaceAfterTimingLineStaysLiteral", Records().at(0).key('A').at(800).key(0x20), 500,
         "a _time  800\r\n "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.records, c.threshold).text, c.text) << c.name;
}

TEST(MacroToText, BlockGrowsInStepsOf256) {
    struct Case {
        const char* name;
        Records records;
        // The word cases use 1000, so that no line break adds bytes to the count.
        std::uint16_t lineWidth;
        std::uint32_t size;
    };
    Records letters192;
    Records letters193;
    for (int i = 0; i < 193; ++i) {
        // Both macros share the first 192 letters; the second gets one more.
        if (i < 192)
            letters192.key('A');
        letters193.key('A');
    }
    // 192 letters leave 64 of 256 bytes free, which is still enough; one more leaves 63, and the
    // block grows before the next record. A word must end before the last 256 bytes: in a block of
    // 256 no word can, so the first one already needs 512. There 42 words end at 252 and fit,
    // while the 43rd would end at 258 and asks for 768.
    const Case cases[] = {
        {"OneLetter", Records().key('A'), 100, 256},
        // Before a record with fewer than 64 bytes free: the release after the 193rd letter.
        {"LettersLeaving64Free", letters192, 100, 256},
        {"LettersLeaving63Free", letters193, 100, 512},
        // Before a word that would reach into the last 256 bytes.
        {"FirstWord", homes(1), 100, 512},
        {"WordsEndingAtTheLast256", homes(42), 1000, 512},
        {"WordReachingIntoTheLast256", homes(43), 1000, 768},
    };
    for (const Case& c : cases) {
        Text out = convert(c.records, kNoTimingLines, c.lineWidth);
        EXPECT_EQ(out.blockSize, c.size) << c.name;
        EXPECT_FALSE(out.cut) << c.name;
    }
}

TEST(MacroToText, StopsAtTheCeilingAndFlagsTheCut) {
    // Each mouse word is one record again, so the record limit is not what cuts here.
    Records many;
    // Each word takes 24 bytes with its line end, so the whole text would need 157,176, far more
    // than the largest block.
    for (int i = 0; i < 6549; ++i)
        many.mouse(WM_MOUSEMOVE, 1000, 2000);
    Text out = convert(many);
    EXPECT_TRUE(out.cut);
    // 127 steps of 256; one more would make 32768.
    EXPECT_EQ(out.blockSize, 32512u);
    EXPECT_LT(out.text.size(), 32512u);
    EXPECT_EQ(out.text.substr(0, 24), "_mouseMove   1000 2000\r\n");
    EXPECT_EQ(out.text.substr(out.text.size() - 24), "_mouseMove   1000 2000\r\n")
        << "the text ends after a whole word";
    // Ending after a whole word is what keeps a cut text compilable.
    EXPECT_EQ(compile(out.text).result.code, CompileOk);
}

// One Shift press held over all the letters: 2 * letters + 2 records, each letter a capital.
Records shiftHeldOver(int letters) {
    Records r;
    r.down(kShift);
    for (int i = 0; i < letters; ++i)
        r.key('A');
    return r.up(kShift);
}

TEST(MacroToText, TheTextCompilesBackWithinTheRecordLimit) {
    // A capital typed alone compiles to four records. 1,637 of them under one Shift fit in
    // 6,548 records, 1,638 would take 6,552: the Shift is then written as words.
    struct Case {
        const char* name;
        Records records;
        std::string start;
        bool cut;
        // Records after compiling the text, which may differ from those put in: a capital typed
        // alone brings its own Shift press and release.
        std::size_t compiledRecords;
    };
    Records repeats;
    // Presses without any release, as a held key sends them.
    for (int i = 0; i < 6549; ++i)
        repeats.down(kHome);
    // 1637 * 4 = 6548 still fits with literal capitals. From 1638 on Shift is written once as
    // words and each letter costs two records: 1638 * 2 + 2 = 3278. Repeated presses have no
    // shorter form, so that text is cut after 3274 * 2 = 6548 records.
    const Case cases[] = {
        {"CapitalsThatFit", shiftHeldOver(1637), "AAAA", false, 1637 * 4},
        {"CapitalsThatWouldNot", shiftHeldOver(1638), "_shiftDown  \r\nAAAA", false, 1638 * 2 + 2},
        {"ThreeThousandUnderShift", shiftHeldOver(3000), "_shiftDown  \r\nAAAA", false, 3000 * 2 + 2},
        // Held-down repeats each come back as a whole press: only the first 3,274 fit.
        {"RepeatedPresses", repeats, "_home _home ", true, 3274 * 2},
    };
    for (const Case& c : cases) {
        Text out = convert(c.records);
        // Only the start is compared: it shows which form was chosen, and the record count below
        // covers the rest.
        EXPECT_EQ(out.text.substr(0, c.start.size()), c.start) << c.name;
        EXPECT_EQ(out.cut, c.cut) << c.name;
        Compiled back = compile(out.text);
        ASSERT_EQ(back.result.code, CompileOk) << c.name;
        EXPECT_EQ(back.records.size(), c.compiledRecords) << c.name;
    }
    // What fits is written exactly as before: the limit alone changes the text.
    EXPECT_EQ(convert(shiftHeldOver(3)).text, "AAA");
}

// Lifts the memory limit after each test, even when a failed assertion ends it early.
class MacroToTextMemory : public ::testing::Test {
  protected:
    void TearDown() override { resetMemoryLimit(); }
};

TEST_F(MacroToTextMemory, RefusedGrowthCutsShort) {
    std::vector<std::uint8_t> block = homes(100).block();
    // Room for a block of 512 bytes but not for the next step to 768, which the 43rd word would
    // need.
    setMemoryLimit(memBytesInUse() + 600);
    Text out = convert(block);
    resetMemoryLimit();
    EXPECT_TRUE(out.cut);
    EXPECT_EQ(out.blockSize, 512u);
    // A refused growth ends the text after a whole word, as the ceiling does, and what was written
    // is kept.
    EXPECT_EQ(out.text.substr(out.text.size() - 6), "_home ");
}

TEST_F(MacroToTextMemory, NoFirstBlockIsFailure) {
    std::vector<std::uint8_t> block = homes(1).block();
    const std::size_t blocks = memBlocksInUse();
    // One byte short of the first block of 256.
    setMemoryLimit(memBytesInUse() + 255);
    EXPECT_EQ(macroToText(block.data(), block.size(), kNoTimingLines, 100), 0u);
    // The failed call must leave no block behind.
    EXPECT_EQ(memBlocksInUse(), blocks);
}

} // namespace

} // namespace tarv::test
