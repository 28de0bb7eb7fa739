// Speed of the two directions of the macro text language on the largest inputs they meet: a
// macro of the most records a recording holds, and the largest text the editor hands over.
#include "recorder/tarvhook.h"

#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarv;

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

// Puts the block into a new slot of the client, as a recording or a load would.
std::uint16_t storeMacro(std::uint16_t client, const std::vector<std::uint8_t>& block) {
    rec::MacroStore& store = rec::macroStore();
    const int slot = store.firstFreeSlot(client - 1);
    const XHandle handle =
        XGLOBALALLOC(TARVMEM_MOVEABLE | TARVMEM_ZEROINIT, static_cast<std::uint32_t>(block.size()));
    std::memcpy(XGLOBALLOCK(handle), block.data(), block.size());
    XGLOBALUNLOCK(handle);
    store.setSlot(client - 1, slot, handle);
    return static_cast<std::uint16_t>(slot + 1);
}

void macroToTextBench(benchmark::State& state, std::uint32_t threshold) {
    const std::uint16_t client = RECORDERLOGON(16, 0, 0);
    const std::uint16_t macro = storeMacro(client, recordedMacro());
    std::uint32_t blockBytes = 0;
    for (auto _ : state) {
        const std::uint32_t result = MACROTOTEXT(client, macro, threshold, 100);
        const auto handle = static_cast<std::uint16_t>(result & 0xFFFF);
        blockBytes = tarvMemSize(handle);
        tarvMemFree(handle);
    }
    state.counters["textBlockBytes"] = blockBytes;
    FREEMACROS(client);
}

void BM_MACROTOTEXT(benchmark::State& state) {
    macroToTextBench(state, 0xFFFFFFFF);
}
BENCHMARK(BM_MACROTOTEXT)->Unit(benchmark::kMicrosecond);

void BM_MACROTOTEXT_TimingLines(benchmark::State& state) {
    macroToTextBench(state, 80);
}
BENCHMARK(BM_MACROTOTEXT_TimingLines)->Unit(benchmark::kMicrosecond);

void BM_TEXTTOMACRO(benchmark::State& state) {
    const std::uint16_t client = RECORDERLOGON(16, 0, 0);
    const std::string text = editedText();
    std::vector<char> copy(text.size() + 1);
    std::uint16_t ids[2] = {client, 0};
    std::uint16_t range[2] = {0, 0};
    for (auto _ : state) {
        // The caller's copy, as the editor makes it: the compiler writes into the text.
        std::memcpy(copy.data(), text.c_str(), text.size() + 1);
        if (TEXTTOMACRO(copy.data(), ids, range, 0, 100) != TTM_OK) {
            state.SkipWithError("the text does not compile");
            break;
        }
        FREEMACRO(client, ids[1]);
    }
    state.counters["textBytes"] = static_cast<double>(text.size());
    FREEMACROS(client);
}
BENCHMARK(BM_TEXTTOMACRO)->Unit(benchmark::kMicrosecond);

} // namespace
