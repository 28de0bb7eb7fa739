#include "recorder/text/macro_to_text.h"

#include "platform/core/memory.h"
#include "platform/core/types.h"
#include "recorder/store/macro_block.h"
#include "recorder/text/language_tables.h"
#include "recorder/text/record_builder.h"
#include "recorder/text/text_compiler.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::text {

namespace {

constexpr std::uint32_t kFirstBlockSize = 256;
constexpr std::uint32_t kGrowthStep = 256;
constexpr std::uint32_t kNoGrowthFrom = 32501;
constexpr std::uint32_t kRecordReserve = 64;
constexpr std::uint16_t kTextFlags = MemFlags::Movable | MemFlags::ZeroInit;

// The caller's text block. It grows in fixed steps up to a ceiling so that a huge macro still
// yields a bounded text; every write is bounded by the block so a refused growth can only cut.
class TextBlock {
  public:
    bool open() {
        m_handle = memAlloc(kTextFlags, kFirstBlockSize);
        if (!m_handle)
            return false;
        m_size = kFirstBlockSize;
        m_data = static_cast<char*>(memLock(m_handle));
        return m_data != nullptr;
    }

    // Gives the block to the caller unlocked, with its text NUL-terminated.
    std::uint32_t close() {
        if (m_length < m_size)
            m_data[m_length] = '\0';
        memUnlock(m_handle);
        return makeLong(m_handle, m_cut ? 1 : 0);
    }

    void discard() {
        if (m_data)
            memUnlock(m_handle);
        if (m_handle)
            memFree(m_handle);
    }

    bool reserveForRecord() { return m_size - m_length >= kRecordReserve || grow(); }
    bool reserveForWord(std::size_t length) { return m_length + length <= m_size - kGrowthStep || grow(); }
    // A whole-macro text is written whole: its block is made large enough at once, past the
    // ceiling that bounds the text of an event macro.
    bool reserve(std::size_t length) {
        const std::size_t steps = (m_length + length) / kGrowthStep + 1;
        const auto needed = static_cast<std::uint32_t>(steps * kGrowthStep);
        return needed <= m_size || resize(needed);
    }

    void append(std::string_view bytes) {
        // One byte always stays free for the closing NUL.
        std::size_t room = m_size - 1 - m_length;
        std::size_t count = bytes.size() < room ? bytes.size() : room;
        std::memcpy(m_data + m_length, bytes.data(), count);
        m_length += static_cast<std::uint32_t>(count);
    }
    void append(char c) { append(std::string_view(&c, 1)); }

    char last() const { return m_length ? m_data[m_length - 1] : '\0'; }
    bool cut() const { return m_cut; }

  private:
    bool grow() {
        if (m_size >= kNoGrowthFrom) {
            m_cut = true;
            return false;
        }
        return resize(m_size + kGrowthStep);
    }

    bool resize(std::uint32_t size) {
        memUnlock(m_handle);
        bool grown = memReAlloc(m_handle, size, kTextFlags) != 0;
        m_data = static_cast<char*>(memLock(m_handle));
        if (!grown) {
            m_cut = true;
            return false;
        }
        m_size = size;
        return true;
    }

    MemHandle m_handle = 0;
    char* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_length = 0;
    bool m_cut = false;
};

// Reads the NUL-terminated string at offset, never past size; advances offset over its NUL.
std::string_view readString(const std::uint8_t* block, std::size_t size, std::size_t& offset) {
    const char* start = reinterpret_cast<const char*>(block) + offset;
    std::size_t length = 0;
    while (offset + length < size && start[length] != '\0')
        ++length;
    offset += length + 1;
    return {start, length};
}

std::string specialText(const std::uint8_t* block, std::size_t size, std::uint32_t kind) {
    std::size_t offset = sizeof(MacroHeader);
    std::string text;
    switch (kind) {
    case MACRO_KIND_EXECUTE:
        while (offset < size) {
            std::string_view line = readString(block, size, offset);
            if (line.empty())
                break;
            if (!text.empty())
                text += "\r\n";
            text += "_execute   ";
            text += line;
        }
        break;
    case MACRO_KIND_RUNMACRO:
        text = "_runMacro   ";
        if (offset < size)
            text += readString(block, size, offset);
        break;
    case MACRO_KIND_DESKTOP:
        text = "_desktop";
        break;
    default:
        if (offset < size)
            text = readString(block, size, offset);
        break;
    }
    return text;
}

enum class LineState { Start, AfterWord, AfterLiteral, AfterLiteralSpace };

// A word as it will be written: short enough for a fixed buffer, so no allocation per record.
struct Word {
    char text[48];
    std::size_t length = 0;
    bool argument = false;

    Word() : text{} {}
    explicit Word(std::string_view keyword) : Word() { set(keyword); }
    void set(std::string_view keyword) {
        length = keyword.size() < sizeof(text) ? keyword.size() : sizeof(text) - 1;
        std::memcpy(text, keyword.data(), length);
    }
    std::string_view view() const { return {text, length}; }
};

// What one record gives, decided before its timing so that the deferred Shift can look at it.
struct Item {
    enum class Kind { Nothing, Word, Character, Blank, ShiftDown, ShiftUp, ModifierDown, ModifierUp };
    Kind kind = Kind::Nothing;
    Word word;
    char character = 0;
    std::uint8_t modifier = 0;
};

class EventConverter {
  public:
    EventConverter(TextBlock& out, std::uint32_t threshold, std::uint16_t lineWidth, ShiftWords shiftWords)
        : m_out(out), m_threshold(threshold), m_lineWidth(lineWidth), m_shiftWords(shiftWords) {}

    void convert(const std::uint8_t* records, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            if (!m_out.reserveForRecord())
                return;
            MacroRecord record;
            std::memcpy(&record, records + index * sizeof(MacroRecord), sizeof(MacroRecord));
            if (!convertRecord(record, index))
                return;
        }
    }

  private:
    bool timingOn() const { return m_threshold != kNoTimingLines; }

    Item classify(const MacroRecord& record) const {
        Item item;
        const std::uint8_t key = static_cast<std::uint8_t>(record.paramL & 0xFF);
        if (isKeyDownMessage(record.message)) {
            if (key == VK_TAB || key == VK_RETURN || key == VK_SPACE) {
                // Under Ctrl or Alt the compiler skips blanks, and a Shift not yet written would
                // be let go before them: Shift+Tab must not come back as Tab.
                const bool modified = m_ctrlHeld || m_altHeld || (m_shiftHeld && !m_shiftWritten);
                if (m_lineState != LineState::AfterWord && !m_timingLineBefore && !modified) {
                    item.kind = Item::Kind::Blank;
                    item.character = key == VK_TAB ? '\t' : key == VK_RETURN ? '\r' : ' ';
                    return item;
                }
                item.kind = Item::Kind::Word;
                item.word.set(keywordText(key == VK_TAB ? KwTab : key == VK_RETURN ? KwEnter : KwSpace));
                return item;
            }
            if (key == VK_SHIFT) {
                item.kind = Item::Kind::ShiftDown;
                return item;
            }
            // AltGr held long repeats its key-down: that is still the AltGr already written.
            if (key == VK_RMENU && m_altGrHeld)
                return item;
            if (key == VK_CONTROL || key == VK_MENU || key == VK_RMENU) {
                item.kind = Item::Kind::ModifierDown;
                item.modifier = key;
                return item;
            }
            item.kind = Item::Kind::Word;
            if (std::optional<Keyword> named = virtualKeyKeyword(key)) {
                item.word.set(keywordText(*named));
            } else if (key >= 'A' && key <= 'Z') {
                item.kind = Item::Kind::Character;
                item.character = static_cast<char>(key);
            } else if (char c = unshiftedCharacter(key)) {
                item.kind = Item::Kind::Character;
                item.character = c;
            } else if (key >= VK_F1 && key <= VK_F1 + 15) {
                char text[16];
                int length = std::snprintf(text, sizeof(text), "_F %d ", key - (VK_F1 - 1));
                item.word.set({text, static_cast<std::size_t>(length)});
            } else if (char keypad = keypadCharacter(key)) {
                item.kind = Item::Kind::Character;
                item.character = keypad;
            } else {
                item.word.set(keywordText(KwError));
            }
            return item;
        }
        if (isKeyUpMessage(record.message)) {
            if (key == VK_SHIFT)
                item.kind = Item::Kind::ShiftUp;
            if (key == VK_CONTROL || key == VK_MENU || key == VK_RMENU) {
                item.kind = Item::Kind::ModifierUp;
                item.modifier = key;
            }
            return item;
        }
        item.kind = Item::Kind::Word;
        if (auto mouse = mouseMessageKeyword(record.message)) {
            char text[48];
            // Signed: a position left of or above the first screen reads as one; the compiler
            // takes either spelling of the same 16 bits.
            int length = std::snprintf(text, sizeof(text), "%-12s %4d %4d", keywordText(*mouse).data(),
                                       int{static_cast<std::int16_t>(record.paramL)},
                                       int{static_cast<std::int16_t>(record.paramH)});
            item.word.set({text, static_cast<std::size_t>(length)});
            item.word.argument = true;
        } else if (record.message == WM_RECORDER_TIMEDPAUSE) {
            // Written unsigned: a negative number would not compile back.
            char text[24];
            int length = std::snprintf(text, sizeof(text), "_pause %u", unsigned{record.paramL});
            item.word.set({text, static_cast<std::size_t>(length)});
            item.word.argument = true;
        }
        return item;
    }

    static bool givesWord(const Item& item) {
        switch (item.kind) {
        case Item::Kind::Word:
        case Item::Kind::ModifierDown:
        case Item::Kind::ModifierUp:
        case Item::Kind::ShiftUp:
            return true;
        default:
            return false;
        }
    }

    // A Shift press written as its word at once, rather than deferred to what it is held for.
    bool shiftPressIsWord() const { return m_shiftWords == ShiftWords::Always && !m_shiftHeld; }

    bool isTimed(const Item& item) const {
        switch (item.kind) {
        case Item::Kind::Nothing:
            return false;
        case Item::Kind::ShiftDown:
            return shiftPressIsWord();
        case Item::Kind::ShiftUp:
            return m_shiftWritten;
        default:
            return true;
        }
    }

    void writeTimingLine(std::uint32_t gap) {
        char text[32];
        int length =
            std::snprintf(text, sizeof(text), "%s %lu\r\n", " _time ", static_cast<unsigned long>(gap));
        m_out.append({text, static_cast<std::size_t>(length)});
        m_column = 0;
    }

    // A held Shift about to be written is timed at its own press.
    void timeDeferredShift(const MacroRecord& record, const Item& item) {
        // Only a key record can be Shift's own: a mouse record's x may end in the same byte.
        const bool shiftKey = (isKeyDownMessage(record.message) || isKeyUpMessage(record.message)) &&
                              (record.paramL & 0xFF) == VK_SHIFT;
        if (!m_shiftHeld || m_shiftWritten || shiftKey || !(givesWord(item) || m_shiftPress.ctrlOrAlt))
            return;
        if (m_shiftPress.index != 0 && m_shiftPress.time - m_shiftPress.clock >= m_threshold)
            writeTimingLine(m_shiftPress.time - m_shiftPress.clock);
        m_clock = m_shiftPress.time;
        m_clockStarted = true;
        m_out.append("_shiftDown ");
        m_shiftWritten = true;
    }

    // Returns whether the record itself wrote (or counts as having written) a timing line.
    bool timeRecord(const MacroRecord& record, const Item& item, std::size_t index) {
        timeDeferredShift(record, item);
        // A timed pause holds no moment of the macro in its time: it is not timed itself.
        if (record.message == WM_RECORDER_TIMEDPAUSE)
            return false;
        if (index == 0 && mouseMessageKeyword(record.message)) {
            m_clock = record.time;
            m_clockStarted = true;
            return true;
        }
        if (!m_clockStarted) {
            m_clock = record.time;
            m_clockStarted = true;
            return false;
        }
        const std::uint32_t gap = record.time - m_clock;
        m_clock = record.time;
        if (gap < m_threshold)
            return false;
        writeTimingLine(gap);
        return true;
    }

    bool convertRecord(const MacroRecord& record, std::size_t index) {
        Item item = classify(record);
        bool timingLine = false;
        if (timingOn() && isTimed(item))
            timingLine = timeRecord(record, item, index);
        m_timingLineBefore = timingLine;
        // As the compiler will stand when it reads this record's text: before its own change.
        m_typedUnderModifier = m_ctrlHeld || m_altHeld;

        switch (item.kind) {
        case Item::Kind::Nothing:
            return true;
        case Item::Kind::Word:
            return writeWord(item.word, timingLine);
        case Item::Kind::Character:
            writeCharacter(item.character, timingLine, false);
            return true;
        case Item::Kind::Blank:
            m_lineState = LineState::AfterLiteralSpace;
            m_column = 0;
            writeCharacter(item.character, timingLine, true);
            return true;
        case Item::Kind::ShiftDown:
            // A Shift held long repeats its key-down: that is still the Shift already written.
            if (!m_shiftHeld) {
                m_shiftWritten = false;
                m_shiftPress = {index, m_clock, record.time, m_ctrlHeld || m_altHeld};
            }
            if (shiftPressIsWord() || record.message == WM_SYSKEYDOWN) {
                m_shiftHeld = true;
                return writeWord(Word(), timingLine);
            }
            m_shiftHeld = true;
            return true;
        case Item::Kind::ShiftUp:
            m_shiftHeld = false;
            if (!m_shiftWritten)
                return true;
            m_shiftWritten = false;
            return writeWord(Word("_shiftUp "), timingLine);
        case Item::Kind::ModifierDown:
            if (item.modifier == VK_RMENU) {
                m_altGrHeld = true;
                return writeWord(Word("_altGrDown"), timingLine);
            }
            (item.modifier == VK_CONTROL ? m_ctrlHeld : m_altHeld) = true;
            return writeWord(Word(item.modifier == VK_CONTROL ? "_controlDown " : "_altDown "), timingLine);
        case Item::Kind::ModifierUp:
            if (item.modifier == VK_RMENU) {
                m_altGrHeld = false;
                return writeWord(Word("_altGrUp"), timingLine);
            }
            (item.modifier == VK_CONTROL ? m_ctrlHeld : m_altHeld) = false;
            return writeWord(Word(item.modifier == VK_CONTROL ? "_controlUp " : "_altUp "), timingLine);
        }
        return true;
    }

    bool writeWord(const Word& bare, bool timingLine) {
        // A held Shift that has not been written yet goes in front of the word and counts with it.
        Word word;
        const bool withShift = m_shiftHeld && !m_shiftWritten;
        if (withShift) {
            char text[64];
            int length = std::snprintf(text, sizeof(text), "_shiftDown %.*s", static_cast<int>(bare.length),
                                       bare.text);
            word.set({text, static_cast<std::size_t>(length)});
        } else {
            word = bare;
        }
        word.argument = bare.argument;
        if (!m_out.reserveForWord(word.length))
            return false;

        m_underscoreRun = false;
        m_wordLine = true;
        if (m_lineState == LineState::AfterLiteral && !timingLine) {
            // Text typed under Ctrl or Alt reads a line break as a separator and would type
            // the tilde.
            m_out.append(m_typedUnderModifier ? "\r\n" : "~\r\n");
            m_column = 0;
        }
        if (withShift)
            m_shiftWritten = true;
        if (m_column != 0 && m_out.last() != ' ') {
            m_out.append(' ');
            ++m_column;
        }
        // A word alone on its line is not moved to the next: the empty line would type Enter.
        const bool wordsBefore = m_column != 0;
        m_column += word.length;
        bool endsLine = false;
        if (wordsBefore && m_column >= std::size_t{m_lineWidth} + 5) {
            m_out.append("\r\n");
            m_column = word.length;
        } else {
            endsLine = word.argument;
        }
        m_out.append(word.view());
        if (endsLine && !timingLine) {
            m_out.append("\r\n");
            m_column = 0;
            m_wordLine = false;
        } else {
            m_out.append(' ');
            ++m_column;
        }
        m_lineState = LineState::AfterWord;
        m_previousArgumentWord = word.argument;
        return true;
    }

    void writeCharacter(char c, bool timingLine, bool blank) {
        const bool onWordLine = (m_ctrlHeld || m_altHeld) && m_wordLine;
        // Under Ctrl or Alt the compiler types every character unshifted, on a line of words or
        // after a mouse or pause line alike: a held Shift must be written.
        if ((m_ctrlHeld || m_altHeld) && m_shiftHeld && !m_shiftWritten) {
            m_out.append("_shiftDown ");
            m_shiftWritten = true;
        }
        if (m_lineState == LineState::AfterWord && !timingLine && !onWordLine && !m_previousArgumentWord) {
            m_out.append("\r\n");
            m_column = 0;
        }
        m_previousArgumentWord = false;
        if (!blank)
            m_lineState = onWordLine ? LineState::AfterWord : LineState::AfterLiteral;

        const bool anyOther = m_ctrlHeld || m_altHeld;
        if (m_shiftHeld && !anyOther) {
            c = shiftedCharacter(c);
            if (c == '~') {
                m_underscoreRun = false;
                m_out.append("~~");
                return;
            }
            if (c == '_') {
                // Every underscore is doubled: a single one after the first of a run would
                // start a word ("___x" reads as an underscore and the word "_x").
                m_out.append("__");
                m_underscoreRun = true;
                return;
            }
            m_underscoreRun = false;
        } else if (!m_shiftHeld && !anyOther) {
            m_underscoreRun = false;
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (c == '\r')
            m_out.append("\r\n");
        else
            m_out.append(c);
    }

    struct ShiftPress {
        std::size_t index = 0;
        std::uint32_t clock = 0;
        std::uint32_t time = 0;
        bool ctrlOrAlt = false;
    };

    TextBlock& m_out;
    const std::uint32_t m_threshold;
    const std::uint16_t m_lineWidth;
    const ShiftWords m_shiftWords;
    LineState m_lineState = LineState::Start;
    bool m_shiftHeld = false;
    bool m_ctrlHeld = false;
    bool m_altHeld = false;
    bool m_altGrHeld = false;
    bool m_shiftWritten = false;
    std::size_t m_column = 0;
    bool m_wordLine = false;
    bool m_previousArgumentWord = false;
    bool m_underscoreRun = false;
    bool m_timingLineBefore = false;
    bool m_typedUnderModifier = false;
    std::uint32_t m_clock = 0;
    bool m_clockStarted = false;
    ShiftPress m_shiftPress;
};

} // namespace

namespace {

// A text block's text, for a trial compilation: the compiler writes into what it reads.
std::string textOf(std::uint32_t result) {
    const auto handle = static_cast<MemHandle>(result & 0xFFFF);
    std::string text(static_cast<const char*>(memLock(handle)));
    memUnlock(handle);
    return text;
}

void freeText(std::uint32_t result) {
    memFree(static_cast<MemHandle>(result & 0xFFFF));
}

// Whether the text compiles within the record limit. A trial that fails for want of memory
// cannot tell, and the text is taken as it is.
bool compilesWithinLimit(std::uint32_t result) {
    std::string text = textOf(result);
    RecordBuilder builder;
    CompileResult compiled = compileMacroText(text.data(), 0, builder);
    if (compiled.block.handle)
        memFree(compiled.block.handle);
    return compiled.code != CompileTooManyRecords;
}

std::uint32_t withCutFlag(std::uint32_t result) {
    return result | (1u << 16);
}

} // namespace

std::uint32_t macroToText(const std::uint8_t* block, std::size_t size, std::uint32_t timeThreshold,
                          std::uint16_t lineWidth, ShiftWords shiftWords) {
    TextBlock out;
    if (!out.open()) {
        out.discard();
        return 0;
    }
    if (!block || size < sizeof(MacroHeader))
        return out.close();

    MacroHeader header;
    std::memcpy(&header, block, sizeof(header));
    if (isSpecialMacroKind(header.kind)) {
        std::string text = specialText(block, size, header.kind);
        out.reserve(text.size());
        out.append(text);
        return out.close();
    }

    // A damaged block may claim more records than it holds; read only what is there.
    std::size_t count = header.recordCount;
    const std::size_t available = (size - sizeof(MacroHeader)) / sizeof(MacroRecord);
    if (count > available)
        count = available;
    EventConverter converter(out, timeThreshold, lineWidth, shiftWords);
    converter.convert(block + sizeof(MacroHeader), count);
    return out.close();
}

std::uint32_t macroToText(const std::uint8_t* block, std::size_t size, std::uint32_t timeThreshold,
                          std::uint16_t lineWidth) {
    std::uint32_t result = macroToText(block, size, timeThreshold, lineWidth, ShiftWords::WhereNeeded);
    MacroHeader header{};
    if (result == 0 || !block || size < sizeof(MacroHeader))
        return result;
    std::memcpy(&header, block, sizeof(header));
    // No record gives more than four when its text is compiled (a key pressed with a Shift of its
    // own), and the end lets go of at most three modifiers: a shorter macro always fits.
    const std::size_t records =
        std::min<std::size_t>(header.recordCount, (size - sizeof(MacroHeader)) / sizeof(MacroRecord));
    if (isSpecialMacroKind(header.kind) || records * 4 + 3 <= kMaxCompiledRecords ||
        compilesWithinLimit(result))
        return result;
    freeText(result);
    result = macroToText(block, size, timeThreshold, lineWidth, ShiftWords::Always);
    if (result == 0 || compilesWithinLimit(result))
        return result;
    freeText(result);

    // Records the compiler does not make (a key held down repeats its press) can still give more
    // than the limit: the text is cut after the most records whose text fits.
    std::vector<std::uint8_t> part(block, block + sizeof(MacroHeader) + records * sizeof(MacroRecord));
    auto textOfFirst = [&](std::size_t first) {
        MacroHeader shortened = header;
        shortened.recordCount = static_cast<std::uint16_t>(first);
        std::memcpy(part.data(), &shortened, sizeof(shortened));
        return macroToText(part.data(), sizeof(MacroHeader) + first * sizeof(MacroRecord), timeThreshold,
                           lineWidth, ShiftWords::Always);
    };
    // Mostly a recording stopped with a key still down, one record too many: the search starts
    // at the end and widens its steps from there.
    std::size_t fits = 0;
    std::size_t tooMany = records;
    std::uint32_t fitting = 0;
    auto keep = [&](std::uint32_t trial) {
        if (fitting)
            freeText(fitting);
        fitting = trial;
    };
    for (std::size_t step = 1; tooMany - fits > 1;) {
        const std::size_t middle = fitting || tooMany <= step ? fits + (tooMany - fits) / 2 : tooMany - step;
        const std::uint32_t trial = textOfFirst(middle);
        if (trial == 0) {
            keep(0);
            return 0;
        }
        if (compilesWithinLimit(trial)) {
            fits = middle;
            keep(trial);
        } else {
            tooMany = middle;
            freeText(trial);
            step *= 2;
        }
    }
    if (!fitting)
        fitting = textOfFirst(fits);
    return fitting == 0 ? 0 : withCutFlag(fitting);
}

} // namespace tarv::text
