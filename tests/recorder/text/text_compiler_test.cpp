#include "recorder/text/text_compiler.h"

#include "tests/recorder/text/text_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace tarv::text;

namespace tarv::test {

namespace {

// Records as short words: "KD41" is a key-down of virtual key 0x41, "@500" its time.
std::string describe(const std::vector<MacroRecord>& records, bool withTime) {
    std::string out;
    for (const MacroRecord& r : records) {
        // Set in each branch of the switch, default included, so the formatting below never
        // receives a null pointer.
        const char* name = nullptr;
        switch (r.message) {
        case WM_KEYDOWN:
            name = "KD";
            break;
        case WM_KEYUP:
            name = "KU";
            break;
        case WM_SYSKEYDOWN:
            name = "SKD";
            break;
        case WM_SYSKEYUP:
            name = "SKU";
            break;
        case WM_MOUSEMOVE:
            name = "MM";
            break;
        case WM_LBUTTONDOWN:
            name = "LD";
            break;
        case WM_LBUTTONUP:
            name = "LU";
            break;
        case WM_RBUTTONDOWN:
            name = "RD";
            break;
        case WM_RBUTTONUP:
            name = "RU";
            break;
        case WM_MBUTTONDOWN:
            name = "MD";
            break;
        case WM_MBUTTONUP:
            name = "MU";
            break;
        case WM_RECORDER_TIMEDPAUSE:
            name = "TP";
            break;
        default:
            name = "??";
            break;
        }
        char item[64];
        // Key records show only their key, in hex. Their paramH, the repeat word, is left out here
        // and has its own test, CompiledKeysCarryRepeatWordOne. Mouse and pause records show both
        // words in decimal.
        if (r.message == WM_KEYDOWN || r.message == WM_KEYUP || r.message == WM_SYSKEYDOWN ||
            r.message == WM_SYSKEYUP)
            std::snprintf(item, sizeof(item), "%s%02X", name, r.paramL);
        else
            std::snprintf(item, sizeof(item), "%s%u,%u", name, unsigned{r.paramL}, unsigned{r.paramH});
        if (!out.empty())
            out += ' ';
        out += item;
        if (withTime)
            out += "@" + std::to_string(r.time);
    }
    return out;
}

struct RecordCase {
    const char* name;
    std::string text;
    std::string records;
};

// The parameter is an array of unknown bound, so tables of different lengths can be passed, but
// the length is lost on the way and has to come in as count.
void expectRecords(const RecordCase (&cases)[], std::size_t count, bool withTime) {
    for (std::size_t i = 0; i < count; ++i) {
        const RecordCase& c = cases[i];
        Compiled out = compile(c.text);
        EXPECT_EQ(out.result.code, CompileOk) << c.name;
        // Kind 0 means the block holds event records; the whole-macro forms put one of the
        // MACRO_KIND values there.
        EXPECT_EQ(out.header.kind, 0u) << c.name;
        EXPECT_EQ(describe(out.records, withTime), c.records) << c.name;
    }
}

TEST(TextCompiler, TimedRecords) {
    // The macro timing here is 500. In "ab" the first press carries no delay, so "a" goes up at 0
    // and "b" at 500; in "A" Shift is that first press, so the letter is held until 500. A timing
    // line counts from the start of the previous item: with 50, "b" is released early at 50 and
    // "c" starts then; with 2000, "b" still goes up at 500 and "c" waits. A pause does not move
    // that starting point, so "_time 900" after it puts "b" at 900, counted from "a".
    const RecordCase cases[] = {
        {"FirstPressCarriesNoGap", "ab", "KD41@0 KU41@0 KD42@0 KU42@500"},
        {"CapitalLetterWithShift", "A", "KD10@0 KD41@0 KU41@500 KU10@500"},
        // A timing line says how long after the previous item the next one starts, as the
        // converter measures it; a press still down by then is let go at that moment.
        {"TimingLineShorterThanThePress", "ab _time 50\r\nc",
         "KD41@0 KU41@0 KD42@0 KU42@50 KD43@50 KU43@550"},
        {"TimingLineLongerThanThePress", "ab _time 2000\r\nc",
         "KD41@0 KU41@0 KD42@0 KU42@500 KD43@2000 KU43@2500"},
        {"TimingWordInAnyCase", "a _TIME 20\r\nb", "KD41@0 KU41@0 KD42@20 KU42@520"},
        {"TimingLineBeforeTheFirstItem", " _time 900\r\na", "KD41@0 KU41@0"},
        {"TimingLineCountsAcrossAPause", "a_pause 2\r\n _time 900\r\nb",
         "KD41@0 KU41@0 TP2,2@500 KD42@900 KU42@1400"},
        {"PauseCarriesTheMacroTiming", "_pause 3", "TP3,3@500"},
        {"MouseRecord", "_mouseMove 100 200", "MM100,200@0"},
        {"ModifierWordsCarryTheDelay", "_controlDown c _controlUp", "KD11@0 KD43@500 KU43@1000 KU11@1000"},
        {"TimeBeforeMouse", "a\r\n _time 20\r\n_LbuttonDown 1 2 b",
         "KD41@0 KU41@0 KD0D@0 KU0D@20 LD1,2@20 KD42@520 KU42@1020"},
    };
    expectRecords(cases, std::size(cases), true);
}

TEST(TextCompiler, KeysOfTexts) {
    const RecordCase cases[] = {
        {"LineBreakIsEnter", "a\r\nb", "KD41 KU41 KD0D KU0D KD42 KU42"},
        {"LineBreakAfterWordSeparates", "_home\r\nb", "KD24 KU24 KD42 KU42"},
        {"TildeContinuesLine", "a~\r\nb", "KD41 KU41 KD42 KU42"},
        {"DoubleUnderscore", "__", "KD10 KDBD KUBD KU10"},
        {"DoubleTilde", "~~", "KD10 KDC0 KUC0 KU10"},
        {"CtrlTypesWithoutBlanks", "_controlDown c _controlUp", "KD11 KD43 KU43 KU11"},
        {"AltUsesSysMessages", "_altDown f _altUp", "SKD12 SKD46 SKU46 KU12"},
        {"ShiftWordHoldsShift", "_shiftDown abc _shiftUp", "KD10 KD41 KU41 KD42 KU42 KD43 KU43 KU10"},
        {"ShiftWordTypesBlanksBetweenCharacters", "_shiftDown a b\r\n\r\nc",
         "KD10 KD41 KU41 KD20 KU20 KD42 KU42 KD0D KU0D KD43 KU43 KU10"},
        {"AltGrWordHoldsAltGr", "_altGrDown q2 _altGrUp", "KDA5 KD51 KU51 KD32 KU32 KUA5"},
        {"ShiftedCharacterUnderAltGr", "_altGrDown Q _altGrUp", "KDA5 KD10 KD51 KU51 KU10 KUA5"},
        {"ShiftWordAroundAltGr", "_shiftDown _altGrDown \r\nq~\r\n_altGrUp _shiftUp",
         "KD10 KDA5 KD51 KU51 KUA5 KU10"},
        {"AltGrKeywordsIgnoreCase", "_ALTGRDOWN _altgrup a", "KDA5 KUA5 KD41 KU41"},
        {"EndReleasesAltGr", "_altGrDown e", "KDA5 KD45 KU45 KUA5"},
        {"AltGrDownTwiceIsOnePress", "_altGrDown e_altGrDown f _altGrUp", "KDA5 KD45 KU45 KD46 KU46 KUA5"},
        {"FunctionKey", "_F 12", "KD7B KU7B"},
        {"FunctionKeyOutOfRange", "_F 0", ""},
        {"FunctionKeyOutOfRangeResumesAsAfterAWord", "_F 0\r\nb_F 17 a", "KD42 KU42 KD41 KU41"},
        {"FunctionKeyNumberIsSixteenBit", "_F 65537", "KD70 KU70"},
        {"EmptyText", "", ""},
        {"TwoWordsGlued", "_home_end", "KD24 KU24 KD23 KU23"},
        {"KeywordsIgnoreCase", "_HOME _pageup _userpause", "KD24 KU24 KD21 KU21 KD13 KU13"},
        {"BlanksBetweenWords", "_home\t _end \t\r\n_up", "KD24 KU24 KD23 KU23 KD26 KU26"},
        {"BlankBeforeWordAfterLiteralIsTyped", "a _home", "KD41 KU41 KD20 KU20 KD24 KU24"},
        {"ShiftedTableCharacters", "!{", "KD10 KD31 KU31 KU10 KD10 KDDB KUDB KU10"},
        {"KeypadCharactersAreMainKeys", "*+", "KD10 KD38 KU38 KU10 KD10 KDBB KUBB KU10"},
        {"ClickRepeatsTheLastKey", "a_Lclick _Rclick_interval _error",
         "KD41 KU41 KD41 KU41 KD41 KU41 KD41 KU41 KD41 KU41"},
        {"ClickBeforeAnyKeyPressesNothing", "_Mclick a", "KD41 KU41"},
        {"CtrlHoldsThroughLinesAndUnderscores", "_controlDown a b\r\n__ ~ _controlUp",
         "KD11 KD41 KU41 KD42 KU42 KDBD KUBD KDC0 KUC0 KU11"},
        {"EndReleasesWhatIsHeld", "_shiftDown _controlDown _altDown", "KD10 KD11 SKD12 KU10 KU11 KU12"},
        {"ReleaseOnlyWhenHeld", "_shiftUp a", "KD41 KU41"},
        {"EndMacroEndsTheText", "a_endMacro b", "KD41 KU41"},
        {"ArgumentsIgnoreGluedCharacters", "_mouseMove 1 2xyz c", "MM1,2 KD43 KU43"},
        {"MouseKinds", "_RbuttonDown 1 2 _MbuttonUp 3 4", "RD1,2 MU3,4"},
        {"OtherCharactersIgnored", "a\nb\x01\x7f", "KD41 KU41 KD42 KU42"},
        {"LineBreakAfterPauseSeparates", "_pause 1\r\na", "TP1,1 KD41 KU41"},
    };
    expectRecords(cases, std::size(cases), false);
}

TEST(TextCompiler, CompiledKeysCarryRepeatWordOne) {
    Compiled out = compile("_home");
    ASSERT_EQ(out.records.size(), 2u);
    EXPECT_EQ(std::uint16_t{out.records[0].paramH}, 1);
    EXPECT_EQ(std::uint16_t{out.records[1].paramH}, 1);
    // An 8-byte header and two records of 10 bytes: the block is exactly as large as its contents.
    EXPECT_EQ(out.result.block.size, 8u + 2 * 10);
}

TEST(TextCompiler, MouseCoordinatesTakeAMinusSignWithinSixteenBits) {
    struct Case {
        const char* coordinates;
        const char* records; // empty: refused with the keyword selected
    } cases[] = {
        {"-32768 0", "MM32768,0"},
        {"-32769 0", ""},
        {"0 -32768", "MM0,32768"},
        {"0 -32769", ""},
        {"65535 0", "MM65535,0"},
        {"65536 0", ""},
        {"0 65535", "MM0,65535"},
        {"0 65536", ""},
        {"-1 -5", "MM65535,65531"},
        {"-0 7", "MM0,7"},
        {"- 1 2", ""},
        {"-x 2", ""},
        {"--1 2", ""},
        {"1 -", ""},
    };
    for (const Case& c : cases) {
        Compiled out = compile(std::string("_mouseMove ") + c.coordinates);
        if (!*c.records) {
            EXPECT_EQ(out.result.code, CompileBadArgument) << c.coordinates;
            EXPECT_EQ(out.result.rangeStart, 0u) << c.coordinates;
            EXPECT_EQ(out.result.rangeEnd, 10u) << c.coordinates;
            continue;
        }
        EXPECT_EQ(out.result.code, CompileOk) << c.coordinates;
        EXPECT_EQ(describe(out.records, false), c.records) << c.coordinates;
    }
}

TEST(TextCompiler, ErrorsAndRanges) {
    struct Case {
        const char* name;
        std::string text;
        CompileCode code;
        // Offsets into the compiled text, with the end just past the last marked character:
        // "_bogus" in "ab _bogus cd" runs from 3 to 9.
        std::size_t start;
        std::size_t end;
    };
    // An unknown word is marked whole, with whatever is glued to it. A bad argument marks the
    // keyword, not the argument: "_mouseMove 100,200" gives 0 to 10. Execute lists are finer: a
    // comma with nothing after it is marked alone, as at 16 in "_execute a.exe x,", and a
    // different word after the list is marked itself. A glued mouse word that is too long gives an
    // empty range at 0, yet hasRange stays true.
    const Case cases[] = {
        {"LoneUnderscore", "_", CompileNotKeyword, 0, 1},
        {"UnknownWord", "_x", CompileNotKeyword, 0, 2},
        {"Bogus", "ab _bogus cd", CompileNotKeyword, 3, 9},
        {"GluedToKeyword", "_F12", CompileNotKeyword, 0, 4},
        {"LongerThanAnyKeyword", "_scrollLockXX", CompileNotKeyword, 0, 13},
        {"MouseCommaSeparated", "_mouseMove 100,200", CompileBadArgument, 0, 10},
        {"MouseOneNumber", "_mouseMove 100", CompileBadArgument, 0, 10},
        {"MouseNumberTooLong", "x\r\n_mouseMove 1234567890 2", CompileBadArgument, 3, 13},
        {"MouseRangeTakesTheGluedWord", "_mouseMove_home 1 2", CompileBadArgument, 0, 15},
        {"MouseRangeTooLongIsEmpty", "_LbuttonUp_" + std::string(60, 'x'), CompileBadArgument, 0, 0},
        {"PauseWithoutNumber", "_pause x", CompileBadArgument, 0, 6},
        {"TimeWithoutNumber", "a _time\r\nb", CompileBadArgument, 2, 7},
        {"ExecuteWithNothing", "_execute   \r\n", CompileBadArgument, 0, 8},
        {"ExecuteThenOtherWord", "_execute a.exe\r\n_home", CompileBadArgument, 16, 21},
        {"ExecuteTrailingComma", "_execute a.exe x,  \r\n", CompileBadArgument, 16, 17},
        {"ExecuteDoubleComma", "_execute a,,b", CompileBadArgument, 10, 11},
        {"ExecuteCommaAtEnd", "_execute a,", CompileBadArgument, 10, 11},
        {"LaterExecuteWithNothing", "_execute a\r\n_execute \r\n", CompileBadArgument, 12, 20},
    };
    for (const Case& c : cases) {
        Compiled out = compile(c.text);
        EXPECT_EQ(out.result.code, c.code) << c.name;
        EXPECT_TRUE(out.result.hasRange) << c.name;
        EXPECT_EQ(out.result.rangeStart, c.start) << c.name;
        EXPECT_EQ(out.result.rangeEnd, c.end) << c.name;
        // A failed compilation hands back no block, so the caller has nothing to free.
        EXPECT_EQ(out.result.block.handle, 0) << c.name;
        // The builder outlives the call; if it were left mid-build, the next compilation would not
        // start from a clean state.
        EXPECT_EQ(libraryRecordBuilder().state(), RecordBuilder::State::Idle) << c.name;
    }
}

TEST(TextCompiler, ExecuteLists) {
    struct Case {
        const char* name;
        std::string text;
        std::string data;
        // For these lists the header counts characters without the NULs: "a.exe" and "b.exe" give
        // 10, although the data takes 13 bytes with a NUL after each string and one more to close
        // the list.
        std::uint16_t count;
    };
    const Case cases[] = {
        {"KeysBeforeAreDropped", "xyz\r\n_execute   a.exe\r\n_execute b.exe",
         std::string("a.exe\0b.exe\0\0", 13), 10},
        {"TextWithoutUnderscoresIgnored", "_execute a b\r\nnoise\r\n_EXECUTE\tc, d\r\nmore",
         std::string("a b\0c, d\0\0", 10), 7},
        {"SingleLineToTheEnd", "_execute notepad.exe x.txt", std::string("notepad.exe x.txt\0\0", 19), 17},
    };
    for (const Case& c : cases) {
        Compiled out = compile(c.text);
        ASSERT_EQ(out.result.code, CompileOk) << c.name;
        EXPECT_EQ(out.header.kind, MACRO_KIND_EXECUTE) << c.name;
        EXPECT_EQ(out.header.recordCount, c.count) << c.name;
        EXPECT_EQ(std::string(out.data.begin(), out.data.end()), c.data) << c.name;
    }
    // Compiling writes into the caller's text: the carriage return after the command becomes a NUL
    // and the line feed stays, so the length is still 17. The text must therefore be writable, and
    // callers cannot expect it back unchanged.
    Compiled cut = compile("_execute a.exe\r\nb");
    EXPECT_EQ(cut.text, std::string("_execute a.exe\0\nb", 17)) << "the line is cut in place";
}

TEST(TextCompiler, OtherWholeMacroForms) {
    // The keys typed before the word and the line after it are both dropped. The count is the
    // length of the name, 5, and two NULs follow the name in the data.
    Compiled run = compile("ab_runMacro   Daily\r\nrest");
    ASSERT_EQ(run.result.code, CompileOk);
    EXPECT_EQ(run.header.kind, MACRO_KIND_RUNMACRO);
    EXPECT_EQ(run.header.recordCount, 5);
    EXPECT_EQ(std::string(run.data.begin(), run.data.end()), std::string("Daily\0\0", 7));

    // A missing name is accepted and stored as an empty one, with both NULs still present.
    Compiled emptyRun = compile("_runMacro");
    ASSERT_EQ(emptyRun.result.code, CompileOk);
    EXPECT_EQ(std::string(emptyRun.data.begin(), emptyRun.data.end()), std::string("\0\0", 2));

    // The word ends the compilation at once: "_bogus" behind it would otherwise be refused as an
    // unknown keyword. The block is just the 8-byte header.
    Compiled desktop = compile("a _desktop _bogus anything");
    ASSERT_EQ(desktop.result.code, CompileOk);
    EXPECT_EQ(desktop.header.kind, MACRO_KIND_DESKTOP);
    EXPECT_EQ(desktop.header.recordCount, 0);
    EXPECT_EQ(desktop.result.block.size, 8u);

    // Unlike the other forms, the script is stored with its own keyword and line breaks, from
    // "_dde" to the end of the text, plus one NUL.
    const std::string script = "_dde\r\n_ddeExecute prog topic [x]\r\n";
    Compiled dde = compile("a\r\n" + script);
    ASSERT_EQ(dde.result.code, CompileOk);
    EXPECT_EQ(dde.header.kind, MACRO_KIND_DDE);
    EXPECT_EQ(dde.header.recordCount, 0);
    EXPECT_EQ(std::string(dde.data.begin(), dde.data.end()), script + '\0');
}

TEST(TextCompiler, WholeMacroFormsTheMacroFileCannotHoldAreRefused) {
    // The file keeps a block's size in a word: header (8) plus data up to 65,535 bytes.
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
        std::size_t rangeStart, rangeEnd;
    };
    const std::string keyword = "_runMacro   ";
    const std::string dde = "_dde ";
    const std::string line = "_execute   ";
    // At the limit the first line has 65,523 characters: with its NUL, the "b" with its NUL and
    // the closing NUL that is 65,527 bytes of data, and the header brings the block to 65,535.
    auto executeOf = [&](std::size_t firstLength) {
        // Two lines: each line's bytes and its NUL, and the closing NUL.
        return line + std::string(firstLength, 'a') + "\r\n" + line + "b";
    };
    // Each pair straddles 65,527 bytes of data. A run-macro name carries two NULs, so 65,525
    // characters are the most that fit. A DDE script carries one NUL but includes its keyword, so
    // the whole text may be 65,526 long and the filler is shortened by the length of "_dde ".
    const Case cases[] = {
        {"run-macro name at the limit", keyword + std::string(65525, 'n'), true, 0, 0},
        {"run-macro name one over", keyword + std::string(65526, 'n'), false, 0, keyword.size() + 65526},
        {"DDE script at the limit", dde + std::string(65526 - dde.size(), 's'), true, 0, 0},
        {"DDE script one over", dde + std::string(65527 - dde.size(), 's'), false, 0, 65527},
        {"execute list at the limit", executeOf(65523), true, 0, 0},
        {"execute list one over", executeOf(65524), false, 0, executeOf(65524).size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two letters in front are dropped from the macro but still count as text, so the
        // expected ranges below move by 2. This shows that offsets are taken from the start of the
        // text and not from the keyword.
        Compiled out = compile("xy" + c.text);
        if (c.accepted) {
            ASSERT_EQ(out.result.code, CompileOk);
            EXPECT_EQ(out.result.block.size, kMaxStoredBlockSize);
            continue;
        }
        EXPECT_EQ(out.result.code, CompileBadArgument);
        ASSERT_TRUE(out.result.hasRange);
        EXPECT_EQ(out.result.rangeStart, 2 + c.rangeStart) << "from the form's keyword";
        EXPECT_EQ(out.result.rangeEnd, 2 + c.rangeEnd) << "to the end of what it would hold";
        EXPECT_EQ(libraryRecordBuilder().state(), RecordBuilder::State::Idle);
    }
}

TEST(TextCompiler, TooManyRecordsThenAFreshStart) {
    // 3,274 presses are 6,548 records; one more press needs 6,550.
    EXPECT_EQ(compile(std::string(3274, 'a')).result.code, CompileOk);
    Compiled over = compile(std::string(3275, 'a'));
    EXPECT_EQ(over.result.code, CompileTooManyRecords);
    // No single word is at fault when the records run out, so there is no range to mark.
    EXPECT_FALSE(over.result.hasRange);
    EXPECT_EQ(libraryRecordBuilder().state(), RecordBuilder::State::Idle);

    // A held modifier must not leak from the failed compilation into the next.
    EXPECT_EQ(compile("_altDown " + std::string(3300, 'a')).result.code, CompileTooManyRecords);
    // A leftover Alt would show here as SKD and SKU in place of KD and KU, and a leftover clock as
    // a first time other than 0.
    Compiled next = compile("ab");
    ASSERT_EQ(next.result.code, CompileOk);
    EXPECT_EQ(describe(next.records, true), "KD41@0 KU41@0 KD42@0 KU42@500");

    // The releases at the end of the text count too.
    EXPECT_EQ(compile("_shiftDown " + std::string(3274, 'a')).result.code, CompileTooManyRecords);
}

TEST(TextCompiler, MacroTimingIsSignedSixteenBit) {
    // The release of "b" comes one macro timing after its press at 0. With -1 that is 0xFFFFFFFF
    // in the 32-bit time; a timing widened without its sign would give 65535.
    Compiled out = compile("ab", -1);
    ASSERT_EQ(out.result.code, CompileOk);
    EXPECT_EQ(std::uint32_t{out.records[3].time}, 0xFFFFFFFFu);
    Compiled pause = compile("_pause 2", 250);
    EXPECT_EQ(describe(pause.records, true), "TP2,2@250");
}

class TextCompilerMemory : public ::testing::Test {
  protected:
    // Runs even when a failed ASSERT leaves the test body early, so a lowered limit does not reach
    // the next test.
    void TearDown() override { resetMemoryLimit(); }
};

TEST_F(TextCompilerMemory, NoMemoryIsCodeFour) {
    // With the limit at the current use, even the 8-byte header cannot be allocated.
    setMemoryLimit(memBytesInUse());
    EXPECT_EQ(compile("ab").result.code, CompileLowMemory);
    setMemoryLimit(memBytesInUse() + 8);
    EXPECT_EQ(compile("ab").result.code, CompileLowMemory) << "the header fits, the first record does not";
    // This form needs only the header, so it fits the same 8 bytes. It also shows that the failed
    // attempt before it gave its header back, since the limit has not been raised in between.
    EXPECT_EQ(compile("_desktop").result.code, CompileOk);
    resetMemoryLimit();
    // The same text compiles once memory is available again, so the earlier failures left no
    // lasting state behind.
    EXPECT_EQ(compile("ab").result.code, CompileOk);
}

} // namespace

} // namespace tarv::test
