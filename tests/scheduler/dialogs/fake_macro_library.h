// A recorder library that answers from a script and keeps every call, for the macro dialogs.
#pragma once

#include "scheduler/dialogs/macro_library.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tarv::test {

// Recorder calls and compiles each take the front entry of their own queue, so a test lines up
// answers in the order it expects the calls. With the queues empty, everything succeeds and new
// macros are numbered from nextMacro.
struct FakeMacroLibrary final : MacroLibrary {
    struct Call {
        std::uint16_t command;
        // Copied before the fake writes its results, so a newly recorded macro still shows number
        // 0 here.
        RecorderRequest request; // as it was sent
    };
    struct Compile {
        std::string text; // what the compiler was given, without its NUL
        std::uint16_t client;
    };
    struct Answer {
        RecorderStatus status = RS_OK;
        std::uint16_t macro = 0;      // REC_RECORD with macro 0: the number written back
        std::uint16_t kindPlayed = 0; // REC_PLAY
    };
    struct CompileAnswer {
        std::int16_t result = 0;
        std::uint16_t newMacro = 0;
        std::uint16_t rangeStart = 0;
        std::uint16_t rangeEnd = 0;
    };

    std::vector<Call> calls;
    std::deque<Answer> answers; // one per RECORDER call; none left: RS_OK
    // Client and macro number of each freed macro, in call order.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> freed;
    // Starts as an empty but present text. Set it to nullopt to have macroToText return no text.
    std::optional<MacroText> text = MacroText{};
    std::vector<std::uint16_t> textRequests;
    std::vector<Compile> compiles;
    std::deque<CompileAnswer> compileAnswers; // none left: success with the next free number
    std::uint16_t nextMacro = 40;
    // Runs after the results are in the request but before the caller gets them, and sees the
    // logged copy, not the results.
    std::function<void(const Call&)> onCall;

    std::vector<std::uint16_t> commands() const {
        std::vector<std::uint16_t> numbers;
        for (const Call& call : calls)
            numbers.push_back(call.command);
        return numbers;
    }

    RecorderStatus recorder(std::uint16_t command, RecorderRequest& request) override {
        calls.push_back({command, request});
        Answer answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // Number 0 asks for a new macro. The first such recording gets 40 and the next 41, unless
        // the answer names a number, which leaves nextMacro as it is. A nonzero number is kept.
        if (command == REC_RECORD && answer.status == RS_OK && request.macro == 0)
            request.macro = answer.macro ? answer.macro : nextMacro++;
        if (command == REC_PLAY)
            request.kindPlayed = answer.kindPlayed;
        if (onCall)
            onCall(calls.back());
        return answer.status;
    }
    void freeMacro(std::uint16_t client, std::uint16_t macro) override { freed.emplace_back(client, macro); }
    std::optional<MacroText> macroToText(std::uint16_t, std::uint16_t macro, std::uint32_t threshold,
                                         std::uint16_t lineWidth) override {
        textRequests.push_back(macro);
        lastThreshold = threshold;
        lastLineWidth = lineWidth;
        return text;
    }
    // ids[0] brings the client in and ids[1] takes the new macro out on success. On failure ids[1]
    // stays as it was and only errorRange is written.
    std::int16_t textToMacro(char* buffer, std::uint16_t ids[2], std::uint16_t errorRange[2]) override {
        compiles.push_back({std::string(buffer), ids[0]});
        // Taken before a failure overwrites the range, so a test can check what the caller passed
        // in.
        lastRangeIn = {errorRange[0], errorRange[1]};
        CompileAnswer answer{0, 0, 0, 0};
        if (!compileAnswers.empty()) {
            answer = compileAnswers.front();
            compileAnswers.pop_front();
        }
        if (answer.result == 0) {
            ids[1] = answer.newMacro ? answer.newMacro : nextMacro++;
        } else {
            errorRange[0] = answer.rangeStart;
            errorRange[1] = answer.rangeEnd;
        }
        return answer.result;
    }

    std::uint32_t lastThreshold = 0;
    std::uint16_t lastLineWidth = 0;
    // The start value differs from a passed range of 0, 0, so a compile that never happened cannot
    // look like one.
    std::pair<std::uint16_t, std::uint16_t> lastRangeIn{0xFFFF, 0xFFFF};
};

} // namespace tarv::test
