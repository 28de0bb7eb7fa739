// Speed of the two directions of the macro text language on the largest inputs they meet: a
// macro of the most records a recording holds, and the largest text the editor hands over.
#include "platform/core/memory.h"
#include "recorder/store/macro_block.h"
#include "recorder/text/macro_to_text.h"
#include "recorder/text/text_compiler.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarv;
using namespace tarv::text;

namespace {

// A recorded session: typing with capitals, punctuation, Enter, navigation keys, Ctrl chords
// and the odd mouse click, 6,549 records in all.
std::vector<std::uint8_t> recordedMacro() {
    std::vector<MacroRecord> records;
    std::uint32_t time = 0;
    auto add = [&](std::uint16_t message, std::uint16_t paramL, std::uint16_t paramH = 1) {
        records.push_back({message, paramL, paramH, time});
        time += 90;
    };
    auto key = [&](std::uint8_t vk) {
        add(WM_KEYDOWN, vk);
        add(WM_KEYUP, vk);
    };
    const char* sentence = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG";
    for (int round = 0; records.size() < kMaxRecordedRecords; ++round) {
        add(WM_KEYDOWN, 0x10);
        key(static_cast<std::uint8_t>(sentence[round % 43] == ' ' ? 'T' : sentence[round % 43]));
        add(WM_KEYUP, 0x10);
        for (const char* c = sentence + 1; *c; ++c)
            key(static_cast<std::uint8_t>(*c == ' ' ? 0x20 : *c));
        key(0xBE);
        key(0x0D);
        key(0x24);
        add(WM_KEYDOWN, 0x11);
        key('S');
        add(WM_KEYUP, 0x11);
        add(WM_LBUTTONDOWN, 300, 400);
        add(WM_LBUTTONUP, 300, 400);
    }
    records.resize(kMaxRecordedRecords);
    std::vector<std::uint8_t> block(sizeof(MacroHeader) + records.size() * sizeof(MacroRecord));
    MacroHeader header{static_cast<std::uint16_t>(records.size()), 0, 0x12345678};
    std::memcpy(block.data(), &header, sizeof(header));
    std::memcpy(block.data() + sizeof(header), records.data(), records.size() * sizeof(MacroRecord));
    return block;
}

// An edited macro of 5,000 characters: literal lines, named keys, chords, mouse lines, pauses
// and timing lines.
std::string editedText() {
    const std::string piece = "Dear Sir, thank you for your letter of the 5th.\r\n"
                              "_home _end _shiftDown _left _left _shiftUp  _controlDown  C _controlUp  \r\n"
                              "_mouseMove    120  340\r\n_LbuttonDown  120  340\r\n_LbuttonUp    120  340\r\n"
                              " _time  250\r\n_pause 2\r\n_F 5  ~~__{}|\r\n";
    std::string text;
    while (text.size() + piece.size() <= 5000)
        text += piece;
    text.append(5000 - text.size(), 'x');
    return text;
}

void BM_MacroToText(benchmark::State& state) {
    const std::vector<std::uint8_t> block = recordedMacro();
    std::size_t length = 0;
    for (auto _ : state) {
        std::uint32_t result = macroToText(block.data(), block.size(), kNoTimingLines, 100);
        auto handle = static_cast<MemHandle>(result & 0xFFFF);
        length = memSize(handle);
        memFree(handle);
    }
    state.counters["blockBytes"] = static_cast<double>(length);
}
BENCHMARK(BM_MacroToText)->Unit(benchmark::kMicrosecond);

void BM_MacroToTextWithTiming(benchmark::State& state) {
    const std::vector<std::uint8_t> block = recordedMacro();
    for (auto _ : state)
        memFree(static_cast<MemHandle>(macroToText(block.data(), block.size(), 80, 100) & 0xFFFF));
}
BENCHMARK(BM_MacroToTextWithTiming)->Unit(benchmark::kMicrosecond);

void BM_TextToMacro(benchmark::State& state) {
    const std::string text = editedText();
    std::vector<char> copy(text.size() + 1);
    std::uint32_t records = 0;
    for (auto _ : state) {
        std::memcpy(copy.data(), text.c_str(), text.size() + 1);
        CompileResult result = compileMacroText(copy.data(), 500, libraryRecordBuilder());
        if (result.code != CompileOk) {
            state.SkipWithError("the text does not compile");
            break;
        }
        records = (result.block.size - 8) / 10;
        memFree(result.block.handle);
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_TextToMacro)->Unit(benchmark::kMicrosecond);

} // namespace
