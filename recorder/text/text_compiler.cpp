#include "recorder/text/text_compiler.h"

#include "platform/core/ascii.h"
#include "recorder/store/macro_block.h"
#include "recorder/text/language_tables.h"

#include <cstring>
#include <string_view>

namespace tarv::text {

namespace {

// The zero fill is relied on: strings are copied in without their NUL, and the terminators and the
// empty string that closes a list are bytes left untouched.
constexpr std::uint16_t kBlockFlags = MemFlags::Movable | MemFlags::ZeroInit;
constexpr std::size_t kLongestArgumentRange = 64;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares without regard to case; stops at the text's NUL, which never matches.
bool startsWithNoCase(const char* text, std::string_view prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (text[i] == '\0' || asciiLower(text[i]) != asciiLower(prefix[i]))
            return false;
    }
    return true;
}

// A block the macro file could not hold would make every later save of the client fail.
bool tooLargeToStore(std::size_t dataBytes) {
    return sizeof(MacroHeader) + dataBytes > kMaxStoredBlockSize;
}

// Makes a header followed by dataBytes zeroed bytes for the caller to fill. An empty block means
// the allocation failed, which finishSpecial() turns into CompileLowMemory. Callers with text to
// store test tooLargeToStore() first, as the size is narrowed to 32 bits here.
CompiledBlock allocateSpecial(std::uint32_t kind, std::uint16_t recordCount, std::size_t dataBytes) {
    const auto size = static_cast<std::uint32_t>(sizeof(MacroHeader) + dataBytes);
    CompiledBlock block{memAlloc(kBlockFlags, size), size};
    if (!block.handle)
        return {};
    MacroHeader header{recordCount, 0, kind};
    auto* bytes = static_cast<std::uint8_t*>(memLock(block.handle));
    std::memcpy(bytes, &header, sizeof(header));
    memUnlock(block.handle);
    return block;
}

class Compiler {
  public:
    // The timing is sign-extended before it becomes unsigned, so 500 stays 500 and -1 becomes
    // 0xFFFFFFFF.
    Compiler(char* text, std::int16_t macroTiming, RecordBuilder& builder)
        : m_text(text), m_builder(builder),
          m_macroTiming(static_cast<std::uint32_t>(static_cast<std::int32_t>(macroTiming))),
          m_delay(m_macroTiming) {}

    CompileResult run() {
        if (CompileCode code = m_builder.start(); code != CompileOk)
            return fail(code);
        for (;;) {
            const char c = m_text[m_pos];
            if (c == '\0')
                return finish();
            // The blank before a _time word is a separator even after typed characters, where
            // m_afterWord is false and another blank would be typed.
            if (c == ' ' && startsWithNoCase(m_text + m_pos, " _time")) {
                ++m_pos;
            } else if (m_afterWord && (isBlank(c) || c == '\n') && m_text[m_pos + 1] == '_' &&
                       m_text[m_pos + 2] != '_') {
                // Step over the separator so that word() starts on the '_'. The test excludes a
                // doubled '_', which is a typed underscore; the blank before it then goes to
                // character() as well.
                ++m_pos;
            } else if (c != '_' || m_text[m_pos + 1] == '_') {
                if (CompileCode code = character(); code != CompileOk)
                    return fail(code);
                continue;
            }
            if (std::optional<CompileResult> end = word())
                return *end;
        }
    }

  private:
    // The reset leaves the builder idle after an error, whatever had been recorded.
    CompileResult fail(CompileCode code) {
        m_builder.reset();
        CompileResult result;
        result.code = code;
        return result;
    }

    CompileResult failAt(CompileCode code, std::size_t start, std::size_t end) {
        CompileResult result = fail(code);
        result.hasRange = true;
        result.rangeStart = start;
        result.rangeEnd = end;
        return result;
    }

    // releaseAll() can fail, so it runs before take() hands over the block.
    CompileResult finish() {
        if (CompileCode code = m_builder.releaseAll(); code != CompileOk)
            return fail(code);
        CompileResult result;
        result.block = m_builder.take();
        if (!result.block.handle)
            return fail(CompileLowMemory);
        return result;
    }

    // Ends a special form. Records made so far are dropped, so characters typed before the word
    // leave nothing in the macro, and ownership of the block passes to the result.
    CompileResult finishSpecial(CompiledBlock block) {
        m_builder.reset();
        if (!block.handle)
            return fail(CompileLowMemory);
        CompileResult result;
        result.block = block;
        return result;
    }

    // --- tokens ---

    std::size_t skipBlanks(std::size_t at) const {
        while (isBlank(m_text[at]))
            ++at;
        return at;
    }

    std::size_t tokenEnd(std::size_t at) const {
        while (!isBlank(m_text[at]) && !isLineEnd(m_text[at]))
            ++at;
        return at;
    }

    // A run of 1 to 9 digits at the start of the token; what follows the digits is ignored.
    bool readNumber(std::size_t token, std::uint32_t& value) const {
        std::size_t digits = 0;
        value = 0;
        while (isDigit(m_text[token + digits])) {
            // A tenth digit is refused, not cut off; the largest value read, 999999999, fits in 32
            // bits.
            if (digits == 9)
                return false;
            value = value * 10 + static_cast<std::uint32_t>(m_text[token + digits] - '0');
            ++digits;
        }
        return digits > 0;
    }

    // A mouse coordinate: a number as readNumber reads it, or one with a minus sign for a
    // position left of or above the first screen; -32768 to 65535, the same 16 bits either way.
    bool readCoordinate(std::size_t token, std::uint16_t& value) const {
        const bool negative = m_text[token] == '-';
        std::uint32_t magnitude = 0;
        if (!readNumber(negative ? token + 1 : token, magnitude))
            return false;
        if (magnitude > (negative ? 32768u : 65535u))
            return false;
        value = static_cast<std::uint16_t>(negative ? 0u - magnitude : magnitude);
        return true;
    }

    // The function-key number: a 16-bit conversion of at most five characters of the token.
    std::uint16_t readFunctionKeyNumber(std::size_t token) const {
        std::size_t at = token;
        // A sign counts towards the five characters, and the result wraps to 16 bits: "-1" gives
        // 65535, "000012" is cut to "00001" and gives 1, and "65537" also gives 1.
        const std::size_t limit = token + 5;
        bool negative = false;
        if (m_text[at] == '-' || m_text[at] == '+') {
            negative = m_text[at] == '-';
            ++at;
        }
        std::uint32_t value = 0;
        while (at < limit && isDigit(m_text[at])) {
            value = value * 10 + static_cast<std::uint32_t>(m_text[at] - '0');
            ++at;
        }
        return static_cast<std::uint16_t>(negative ? 0u - value : value);
    }

    // Where reading resumes after a word whose last token starts at token.
    std::size_t afterToken(std::size_t token) const {
        std::size_t at = token;
        while (!isBlank(m_text[at]) && m_text[at] != '_' && m_text[at] != '\r' && m_text[at] != '\0')
            ++at;
        return skipBlanks(at);
    }

    // Common end of the words, other than _time, after which compiling goes on. lastToken is the
    // start of the last argument, or the word's end when it has none.
    void wordDone(std::size_t lastToken) {
        m_afterWord = true;
        m_delay = m_macroTiming;
        m_pos = afterToken(lastToken);
    }

    // --- words ---

    // Returns a result when the word ends the compilation.
    std::optional<CompileResult> word() {
        const std::size_t start = m_pos;
        std::size_t end = start + 1;
        while (!isBlank(m_text[end]) && !isLineEnd(m_text[end]) && m_text[end] != '_')
            ++end;
        std::optional<Keyword> keyword = findKeyword({m_text + start, end - start});
        if (!keyword)
            return failAt(CompileNotKeyword, start, end);

        if (std::uint8_t key = namedKeyVirtualKey(*keyword))
            return pressKeyWord(key, end);
        if (std::uint16_t message = mouseKeywordMessage(*keyword))
            return mouseWord(message, start, end);

        switch (*keyword) {
        case KwF:
            return functionKeyWord(end);
        case KwShiftDown:
        case KwShiftUp:
        case KwControlDown:
        case KwControlUp:
        case KwAltDown:
        case KwAltUp:
            return modifierWord(*keyword, end);
        case KwAltGrDown:
        case KwAltGrUp:
            return altGrWord(*keyword, end);
        case KwPause:
            return pauseWord(start, end);
        case KwTime:
            return timeWord(start, end);
        case KwLclick:
        case KwRclick:
        case KwMclick:
        case KwInterval:
        case KwError:
            return repeatWord(end);
        case KwEndMacro:
            return finish();
        case KwExecute:
            return executeList(start, end);
        case KwRunMacro:
            return runMacro(start, end);
        case KwDesktop:
            m_builder.reset();
            return finishSpecial(allocateSpecial(MACRO_KIND_DESKTOP, 0, 0));
        case KwDde:
            return ddeScript(start);
        default:
            return failAt(CompileNotKeyword, start, end);
        }
    }

    // "_F n": a number outside 1 to 16 presses nothing and is no error.
    std::optional<CompileResult> functionKeyWord(std::size_t end) {
        const std::size_t token = skipBlanks(end);
        const bool hasToken = !isLineEnd(m_text[token]);
        const std::uint16_t number = hasToken ? readFunctionKeyNumber(token) : 0;
        if (number >= 1 && number <= 16) {
            // 3 gives VK_F1 + 2, the code of F3.
            if (CompileCode code = press(static_cast<std::uint8_t>(VK_F1 + number - 1)); code != CompileOk)
                return fail(code);
        }
        // The argument is passed over even when it pressed nothing, so that the digits of 20 are
        // not typed afterwards. A token beginning with '_' is the next word, and afterToken()
        // stops on it at once.
        wordDone(hasToken ? token : end);
        return std::nullopt;
    }

    // "_pause seconds": a timed-pause record.
    std::optional<CompileResult> pauseWord(std::size_t start, std::size_t end) {
        m_afterWord = true;
        const std::size_t token = skipBlanks(end);
        std::uint32_t seconds = 0;
        // The range marks the word itself, since the argument may be missing.
        if (!readNumber(token, seconds))
            return failAt(CompileBadArgument, start, end);
        m_delay = seconds;
        if (CompileCode code = m_builder.timedPause(seconds, m_macroTiming); code != CompileOk)
            return fail(code);
        wordDone(token);
        return std::nullopt;
    }

    // "_time ms": how long after the previous item the next one starts, as the converter wrote
    // it; the rest of the line is not read.
    std::optional<CompileResult> timeWord(std::size_t start, std::size_t end) {
        const std::size_t token = skipBlanks(end);
        std::uint32_t gap = 0;
        if (!readNumber(token, gap))
            return failAt(CompileBadArgument, start, end);
        // The builder keeps the gap until a later word or character begins an item; m_delay is not
        // touched.
        m_builder.startNextItemAfter(gap);
        // The line break is consumed below, so the next line starts as if no word came before it:
        // outside Ctrl and Alt words a leading blank is typed and an empty line types Enter.
        // "_time 250\r\nab" resumes at the 'a'.
        m_afterWord = false;
        std::size_t at = token;
        while (m_text[at] != '\n' && m_text[at] != '\0')
            ++at;
        m_pos = m_text[at] == '\n' ? at + 1 : at;
        return std::nullopt;
    }

    // The click, interval and error words press the last key again.
    std::optional<CompileResult> repeatWord(std::size_t end) {
        // Before any key press there is nothing to press again.
        if (m_lastKey) {
            // Only press() sets m_lastKey, so mouse and modifier words in between do not change
            // which key is repeated.
            if (CompileCode code = press(*m_lastKey); code != CompileOk)
                return fail(code);
        }
        wordDone(end);
        return std::nullopt;
    }

    // "_dde": the whole text from the word on is the script, stored as it stands.
    std::optional<CompileResult> ddeScript(std::size_t start) {
        m_builder.reset();
        const std::size_t length = std::strlen(m_text + start);
        // The extra byte is the script's NUL, which the copy below leaves to the zero fill.
        if (tooLargeToStore(length + 1))
            return failAt(CompileBadArgument, start, start + length);
        CompiledBlock block = allocateSpecial(MACRO_KIND_DDE, 0, length + 1);
        if (block.handle) {
            auto* bytes = static_cast<std::uint8_t*>(memLock(block.handle));
            std::memcpy(bytes + sizeof(MacroHeader), m_text + start, length);
            memUnlock(block.handle);
        }
        return finishSpecial(block);
    }

    // Every key record is made here, which keeps m_lastKey right for repeatWord(). m_delay is used
    // but not reset; callers do that afterwards, through wordDone() or directly.
    CompileCode press(std::uint8_t key) {
        m_builder.beginItem();
        m_lastKey = key;
        return m_builder.keyPress(key, m_delay);
    }

    std::optional<CompileResult> pressKeyWord(std::uint8_t key, std::size_t end) {
        if (CompileCode code = press(key); code != CompileOk)
            return fail(code);
        wordDone(end);
        return std::nullopt;
    }

    std::optional<CompileResult> mouseWord(std::uint16_t message, std::size_t start, std::size_t end) {
        const std::size_t xToken = skipBlanks(end);
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::size_t yToken = 0;
        bool good = readCoordinate(xToken, x);
        if (good) {
            yToken = skipBlanks(tokenEnd(xToken));
            good = readCoordinate(yToken, y);
        }
        if (!good) {
            std::size_t wordEnd = start;
            while (!isBlank(m_text[wordEnd]) && !isLineEnd(m_text[wordEnd]))
                ++wordEnd;
            if (wordEnd - start > kLongestArgumentRange)
                wordEnd = start;
            return failAt(CompileBadArgument, start, wordEnd);
        }
        m_builder.beginItem();
        if (CompileCode code = m_builder.mouse(message, x, y, m_delay); code != CompileOk)
            return fail(code);
        wordDone(yToken);
        return std::nullopt;
    }

    // Records one modifier change and remembers it for the characters that follow: a held Shift
    // stops pressTyped() from adding its own, and a held Ctrl or Alt sends characters to
    // characterWithModifier().
    std::optional<CompileResult> modifierWord(Keyword keyword, std::size_t end) {
        const bool down = keyword == KwShiftDown || keyword == KwControlDown || keyword == KwAltDown;
        const ModifierChange change = down ? ModifierChange::Press : ModifierChange::Release;
        ModifierChange shift = ModifierChange::None;
        ModifierChange ctrl = ModifierChange::None;
        ModifierChange alt = ModifierChange::None;
        if (keyword == KwShiftDown || keyword == KwShiftUp) {
            m_shiftWord = down;
            shift = change;
        } else if (keyword == KwControlDown || keyword == KwControlUp) {
            m_ctrlWord = down;
            ctrl = change;
        } else {
            m_altWord = down;
            alt = change;
        }
        m_builder.beginItem();
        if (CompileCode code = m_builder.modifiers(shift, ctrl, alt, m_delay); code != CompileOk)
            return fail(code);
        wordDone(end);
        return std::nullopt;
    }

    // AltGr is held like the other modifiers but leaves the characters as they are written: a
    // layout's third level is reached through the key of the character's first.
    std::optional<CompileResult> altGrWord(Keyword keyword, std::size_t end) {
        m_altGrWord = keyword == KwAltGrDown;
        const ModifierChange change = m_altGrWord ? ModifierChange::Press : ModifierChange::Release;
        m_builder.beginItem();
        if (CompileCode code = m_builder.altGr(change, m_delay); code != CompileOk)
            return fail(code);
        wordDone(end);
        return std::nullopt;
    }

    // --- whole-macro forms ---

    std::optional<CompileResult> executeList(std::size_t start, std::size_t end) {
        m_builder.reset();
        struct Line {
            std::size_t start;
            std::size_t length;
        };
        // The lines are found first, so that a bad later line fails before anything is allocated.
        std::size_t lineCount = 0;
        std::size_t dataBytes = 1;
        std::size_t at = skipBlanks(end);
        if (isLineEnd(m_text[at]))
            return failAt(CompileBadArgument, start, end);
        std::size_t first = at;
        for (;;) {
            std::size_t lineEnd = at;
            while (!isLineEnd(m_text[lineEnd]))
                ++lineEnd;
            // After a comma and optional spaces, another comma or the line's end is an error.
            // "a,,b" fails on its first comma.
            for (std::size_t comma = at; comma < lineEnd; ++comma) {
                if (m_text[comma] != ',')
                    continue;
                std::size_t next = comma + 1;
                while (m_text[next] == ' ')
                    ++next;
                if (m_text[next] == ',' || isLineEnd(m_text[next]))
                    return failAt(CompileBadArgument, comma, comma + 1);
            }
            ++lineCount;
            dataBytes += lineEnd - at + 1;
            std::size_t rest = lineEnd;
            // At the text's own NUL rest stays put, so the search below sees an empty string and
            // not the bytes past the text.
            if (m_text[lineEnd] != '\0') {
                m_text[lineEnd] = '\0';
                ++rest;
            }
            // Whatever stands between two lines is passed over up to the next '_'. Finding none
            // ends the list; finding another word there is an error.
            const char* underscore = std::strchr(m_text + rest, '_');
            if (!underscore)
                break;
            const auto next = static_cast<std::size_t>(underscore - m_text);
            // 8 is the length of "_execute". Index 8 is read only after those characters matched,
            // so it is at most the text's NUL.
            if (!startsWithNoCase(underscore, "_execute") || !isBlank(underscore[8]))
                return failAt(CompileBadArgument, next, wordExtent(next));
            at = skipBlanks(next + 8);
            if (isLineEnd(m_text[at]))
                return failAt(CompileBadArgument, next, next + 8);
        }
        // The lines now end in NULs, so the end of the list has to be found by stepping through
        // them.
        if (tooLargeToStore(dataBytes))
            return failAt(CompileBadArgument, start, lastLineEnd(first, lineCount));

        std::uint32_t characters = 0;
        CompiledBlock block = allocateSpecial(MACRO_KIND_EXECUTE, 0, dataBytes);
        if (!block.handle)
            return finishSpecial(block);
        auto* bytes = static_cast<std::uint8_t*>(memLock(block.handle));
        std::size_t out = sizeof(MacroHeader);
        at = first;
        for (std::size_t line = 0; line < lineCount; ++line) {
            // The length ends at the NUL the first pass put in; the extra 1 added to out steps
            // over a terminator supplied by the zero fill.
            const std::size_t length = std::strlen(m_text + at);
            std::memcpy(bytes + out, m_text + at, length);
            out += length + 1;
            characters += static_cast<std::uint32_t>(length);
            // Leaving before the search keeps underscore from being null: the first pass found an
            // '_' after each line but the last.
            if (line + 1 == lineCount)
                break;
            const char* underscore = std::strchr(m_text + at + length + 1, '_');
            at = skipBlanks(static_cast<std::size_t>(underscore - m_text) + 8);
        }
        auto* header = reinterpret_cast<MacroHeader*>(bytes);
        // In this form the header's count holds characters, terminators left out, and is known
        // only after the copying.
        header->recordCount = static_cast<std::uint16_t>(characters);
        memUnlock(block.handle);
        return finishSpecial(block);
    }

    // The extent of a word met where an execute line was expected.
    std::size_t wordExtent(std::size_t start) const {
        std::size_t end = start + 1;
        while (!isBlank(m_text[end]) && !isLineEnd(m_text[end]) && m_text[end] != '_')
            ++end;
        return end;
    }

    // The end of the last line of an execute list whose lines are already cut.
    std::size_t lastLineEnd(std::size_t at, std::size_t lineCount) const {
        // lineCount has to be the count from executeList(), because the search result is used
        // without a null test.
        for (std::size_t line = 1; line < lineCount; ++line) {
            const char* underscore = std::strchr(m_text + at + std::strlen(m_text + at) + 1, '_');
            at = skipBlanks(static_cast<std::size_t>(underscore - m_text) + 8);
        }
        return at + std::strlen(m_text + at);
    }

    // The rest of the line is the name, trailing blanks included, and later lines are not
    // compiled. recordCount holds the name's length: "Backup" gives 6, with 8 data bytes.
    std::optional<CompileResult> runMacro(std::size_t keyword, std::size_t end) {
        m_builder.reset();
        const std::size_t start = skipBlanks(end);
        std::size_t stop = start;
        while (!isLineEnd(m_text[stop]))
            ++stop;
        m_text[stop] = '\0';
        const std::size_t length = stop - start;
        if (tooLargeToStore(length + 2))
            return failAt(CompileBadArgument, keyword, stop);
        // The name and the empty string that closes the list.
        CompiledBlock block =
            allocateSpecial(MACRO_KIND_RUNMACRO, static_cast<std::uint16_t>(length), length + 2);
        if (block.handle) {
            auto* bytes = static_cast<std::uint8_t*>(memLock(block.handle));
            std::memcpy(bytes + sizeof(MacroHeader), m_text + start, length);
            memUnlock(block.handle);
        }
        return finishSpecial(block);
    }

    // --- characters ---

    CompileCode character() {
        if (m_ctrlWord || m_altWord)
            return characterWithModifier();
        char c = m_text[m_pos];
        // run() sends an '_' here only when it is doubled, so this steps onto the second one.
        if (c == '_')
            c = m_text[++m_pos];
        if (c >= 'A' && c <= 'Z')
            return typed(static_cast<std::uint8_t>(c), Shift::With);
        if (c >= 'a' && c <= 'z')
            return typed(static_cast<std::uint8_t>(c - ('a' - 'A')), Shift::Without);
        if (std::optional<CharacterKey> key = characterKey(c)) {
            // A '~' at the end of a line joins it to the next: no key is pressed, m_pos stops on
            // the '\r', and the flag keeps that break from typing Enter.
            if (c == '~' && m_text[m_pos + 1] == '\r') {
                m_continuedLine = true;
                ++m_pos;
                return CompileOk;
            }
            // "~~" types one '~': the first is skipped here and the second by typed().
            if (c == '~' && m_text[m_pos + 1] == '~')
                ++m_pos;
            return typed(key->virtualKey, key->shifted ? Shift::With : Shift::Without);
        }
        if (c == ' ' || c == '\t')
            return typed(c == ' ' ? VK_SPACE : VK_TAB, Shift::Without);
        if (c == '\r') {
            ++m_pos;
            if (m_text[m_pos] == '\n')
                ++m_pos;
            // A break right after a word or a joining '~' types nothing, but it clears both flags,
            // so "\r\n\r\n" after a key word gives one Enter. pressTyped() is called directly
            // because m_pos is already past the break.
            if (!m_afterWord && !m_continuedLine)
                return pressTyped(VK_RETURN, Shift::Without);
            m_afterWord = false;
            m_continuedLine = false;
            return CompileOk;
        }
        ++m_pos;
        return CompileOk;
    }

    enum class Shift { With, Without };

    CompileCode typed(std::uint8_t key, Shift shift) {
        ++m_pos;
        return pressTyped(key, shift);
    }

    CompileCode pressTyped(std::uint8_t key, Shift shift) {
        // The Shift of a typed character belongs to its press.
        m_builder.beginItem();
        if (shift == Shift::With && !m_shiftWord) {
            if (CompileCode code =
                    m_builder.modifiers(ModifierChange::Press, ModifierChange::None, ModifierChange::None, 0);
                code != CompileOk)
                return code;
        }
        if (CompileCode code = press(key); code != CompileOk)
            return code;
        if (!m_shiftWord) {
            if (CompileCode code = m_builder.modifiers(ModifierChange::Release, ModifierChange::None,
                                                       ModifierChange::None, 0);
                code != CompileOk)
                return code;
        }
        m_delay = m_macroTiming;
        // Under a Shift or AltGr word the characters stay part of the word's run, so that the
        // blank before the closing "_shiftUp" or "_altGrUp" is a separator and not a typed space.
        if (!m_shiftWord && !m_altGrWord)
            m_afterWord = false;
        return CompileOk;
    }

    // With Ctrl or Alt held, the key alone is pressed: 'c' and 'C' give the same record and no
    // Shift is added. Line breaks type no Enter, and m_afterWord stays as it was.
    CompileCode characterWithModifier() {
        char c = m_text[m_pos];
        if (c == '\r') {
            ++m_pos;
            if (m_text[m_pos] == '\n')
                ++m_pos;
            return CompileOk;
        }
        if (c == '_')
            c = m_text[++m_pos];
        ++m_pos;
        std::uint8_t key = 0;
        if (c >= 'A' && c <= 'Z')
            key = static_cast<std::uint8_t>(c);
        else if (c >= 'a' && c <= 'z')
            key = static_cast<std::uint8_t>(c - ('a' - 'A'));
        else if (std::optional<CharacterKey> row = characterKey(c))
            key = row->virtualKey;
        if (!key)
            return CompileOk;
        CompileCode code = press(key);
        m_delay = m_macroTiming;
        return code;
    }

    char* m_text;
    RecordBuilder& m_builder;
    const std::uint32_t m_macroTiming;
    std::size_t m_pos = 0;
    std::uint32_t m_delay;
    bool m_afterWord = false;
    bool m_continuedLine = false;
    bool m_shiftWord = false;
    bool m_ctrlWord = false;
    bool m_altWord = false;
    bool m_altGrWord = false;
    // Empty until the first press, which repeatWord() tests for.
    std::optional<std::uint8_t> m_lastKey;
};

} // namespace

// Each call gets a new Compiler, so held modifiers and the last key do not carry over from one
// text to the next.
CompileResult compileMacroText(char* text, std::int16_t macroTiming, RecordBuilder& builder) {
    return Compiler(text, macroTiming, builder).run();
}

} // namespace tarv::text
