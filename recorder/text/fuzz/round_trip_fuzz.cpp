// Text to macro to text to macro: whatever compiles must come back from its own text as the same
// keys, buttons and pauses with the same modifiers held (messages and parameters; without timing
// lines the gaps are the macro timing's), and a whole-macro form as the same bytes. A typed text
// need not say where a held Shift goes down and up between shifted characters ("_shiftDown abc"
// and "ABC" type the same), so the first trip compares with Shift as a state of each press; the
// converter's own text must then come back as exactly the same records, and give the same text;
// written with Shift words it must come back as the same records too.
#include "platform/core/memory.h"
#include "platform/input/input_messages.h"
#include "platform/input/virtual_keys.h"
#include "recorder/store/macro_block.h"
#include "recorder/text/macro_to_text.h"
#include "recorder/text/record_builder.h"
#include "recorder/text/text_compiler.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace tarv;
using namespace tarv::text;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

struct Block {
    bool compiled = false;
    std::vector<std::uint8_t> bytes;
};

Block compile(std::string text) {
    CompileResult result = compileMacroText(text.data(), 500, libraryRecordBuilder());
    if (result.code != CompileOk)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(memLock(result.block.handle));
    Block block{true, std::vector<std::uint8_t>(bytes, bytes + result.block.size)};
    memUnlock(result.block.handle);
    memFree(result.block.handle);
    return block;
}

// The text of a block; false when it had to be cut short.
bool toText(const Block& block, std::string& text, std::uint32_t threshold = kNoTimingLines,
            std::optional<ShiftWords> shiftWords = std::nullopt) {
    const std::uint32_t result =
        shiftWords ? macroToText(block.bytes.data(), block.bytes.size(), threshold, 100, *shiftWords)
                   : macroToText(block.bytes.data(), block.bytes.size(), threshold, 100);
    check(result != 0);
    const auto handle = static_cast<MemHandle>(result & 0xFFFF);
    text = static_cast<const char*>(memLock(handle));
    memUnlock(handle);
    memFree(handle);
    return (result >> 16) == 0;
}

MacroHeader headerOf(const Block& block) {
    MacroHeader header;
    std::memcpy(&header, block.bytes.data(), sizeof header);
    return header;
}

std::vector<MacroRecord> recordsOf(const Block& block) {
    std::vector<MacroRecord> records(headerOf(block).recordCount);
    for (std::size_t i = 0; i < records.size(); ++i)
        std::memcpy(&records[i], block.bytes.data() + sizeof(MacroHeader) + i * sizeof(MacroRecord),
                    sizeof(MacroRecord));
    return records;
}

struct Event {
    std::uint16_t message;
    std::uint16_t paramL;
    std::uint16_t paramH;
    bool shift;
    bool operator==(const Event&) const = default;
};

enum class Shift { AsRecords, AsState };

std::vector<Event> eventsOf(const Block& block, Shift shift) {
    std::vector<Event> events;
    bool held = false;
    for (const MacroRecord& r : recordsOf(block)) {
        const bool shiftKey = shift == Shift::AsState && (r.paramL & 0xFF) == VK_SHIFT;
        if (shiftKey && isKeyDownMessage(r.message)) {
            held = true;
            continue;
        }
        if (shiftKey && isKeyUpMessage(r.message)) {
            held = false;
            continue;
        }
        // Where a key goes up inside a Shift changes nothing that is typed.
        events.push_back({r.message, r.paramL, r.paramH, held && !isKeyUpMessage(r.message)});
    }
    return events;
}

void checkSame(const Block& first, const Block& second, Shift shift) {
    const MacroHeader a = headerOf(first);
    const MacroHeader b = headerOf(second);
    check(a.kind == b.kind);
    if (isSpecialMacroKind(a.kind)) {
        check(first.bytes == second.bytes);
        return;
    }
    check(eventsOf(first, shift) == eventsOf(second, shift));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t blocksBefore = memBlocksInUse();
    const std::string input(reinterpret_cast<const char*>(data),
                            strnlen(reinterpret_cast<const char*>(data), size));
    const Block first = compile(input);
    std::string text;
    if (first.compiled && toText(first, text)) {
        const Block second = compile(text);
        check(second.compiled);
        checkSame(first, second, Shift::AsState);
        // Then the text is the second block's own, which therefore comes back exactly.
        std::string again;
        check(toText(second, again) && again == text);
        // Written with Shift words, as a text too long for the record limit otherwise is, the
        // same records come back.
        std::string withWords;
        if (toText(second, withWords, kNoTimingLines, ShiftWords::Always)) {
            const Block fromWords = compile(withWords);
            check(fromWords.compiled);
            checkSame(second, fromWords, Shift::AsRecords);
        }
        // With timing lines, at a threshold the input picks, each gap the text shows is where
        // the compiler puts it: the timed text too is its block's own.
        const auto threshold = static_cast<std::uint32_t>(size * 37 % 1500);
        std::string timed;
        if (toText(second, timed, threshold)) {
            const Block fromTimed = compile(timed);
            check(fromTimed.compiled);
            checkSame(second, fromTimed, Shift::AsRecords);
            std::string timedAgain;
            check(toText(fromTimed, timedAgain, threshold) && timedAgain == timed);
        }
    }
    check(memBlocksInUse() == blocksBefore);
    return 0;
}
