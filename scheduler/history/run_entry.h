// One run of an event as the run history keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

// What a run did: started the command, brought its running program forward, carried out a
// special function, or could not do what the event asks.
enum class RunOutcome { Started, Raised, Special, Failed };

// "started", "raised", "special", "failed".
std::string_view outcomeName(RunOutcome outcome);
std::optional<RunOutcome> outcomeNamed(std::string_view name);

// Only the end of what a program writes is kept.
inline constexpr std::size_t kKeptOutputBytes = 4096;

// How a started program ended.
struct RunEnd {
    // Exactly one of the two: the exit status, or the signal that ended it.
    std::optional<int> exitStatus;
    std::optional<int> signal;
    std::int64_t durationMs = 0;
    // The last kKeptOutputBytes of standard output and standard error together.
    std::string output;
};

// Whether an end is a failure, and why in words: the shell's 127 means it found no such
// command. Empty for a run that went as it should.
std::string endFailure(const RunEnd& end);
// Whether the end is worth telling the user: a failure, any other status but 0, or a signal.
bool endIsBad(const RunEnd& end);

struct HistoryEntry {
    // Given by the store; increases with every run.
    std::int64_t id = 0;
    std::string title;
    std::string command;
    // Seconds since the epoch.
    std::time_t startedAt = 0;
    RunOutcome outcome = RunOutcome::Started;
    // The reason of a failed run in words ("No such file or directory"); else empty.
    std::string error;
    // Run once at start for minutes that passed while no tarvex ran.
    bool catchUp = false;
    // Set once a started program has ended.
    std::optional<RunEnd> end;
};

// The last maxBytes of text, never beginning inside a UTF-8 sequence.
std::string outputTail(std::string_view text, std::size_t maxBytes = kKeptOutputBytes);

} // namespace tarv
