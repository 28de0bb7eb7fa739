// One client of the recorder library, through its C interface only.
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarv::macrotool {

struct CompileOutcome {
    std::uint16_t result = 0; // TEXTTOMACRO's code, TTM_OK on success
    std::uint16_t macro = 0;  // the new macro's number on success
    // The offending part, as byte offsets into the text given.
    std::uint16_t errorStart = 0;
    std::uint16_t errorEnd = 0;

    bool succeeded() const { return result == 0; }
};

class RecorderSession {
  public:
    // A client with room for at least the given number of macros.
    explicit RecorderSession(std::uint16_t slots = 16);
    ~RecorderSession();
    RecorderSession(const RecorderSession&) = delete;
    RecorderSession& operator=(const RecorderSession&) = delete;

    bool loggedOn() const { return m_client != 0; }

    // Reads a macro file into the client's store. A missing file is an empty store when allowed.
    Status load(const std::string& path, bool missingIsEmpty);
    Status save(const std::string& path);

    // The numbers of the stored macros, in order.
    std::vector<std::uint16_t> macros();
    // The macro as text in the editor's form: no timing lines unless a threshold is given.
    Result<std::string> text(std::uint16_t macro, std::uint32_t timeThreshold = 0xFFFFFFFF);
    CompileOutcome compile(const std::string& text);
    void free(std::uint16_t macro);
    void setMacroTiming(std::uint16_t value);

  private:
    std::uint16_t m_client = 0;
};

// What TEXTTOMACRO's result code means, in a few words.
std::string compileMessage(std::uint16_t result);

} // namespace tarv::macrotool
