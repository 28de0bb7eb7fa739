/*
 * Wraps one recorder client, from logon in the constructor to release in the destructor, and turns
 * the library's zero returns and packed words into Status, Result and CompileOutcome. The methods
 * share only the client handle, so a session should be checked with loggedOn() before use. Macros
 * enter the store through load or compile, are found by macros(), and leave as text or through
 * save.
 */
#include "tools/macro/recorder_session.h"

#include "recorder/tarvhook.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tarv::macrotool {

namespace {

// The editor's line width, so the text is the one the editor shows.
constexpr std::uint16_t kLineWidth = 100;

} // namespace

RecorderSession::RecorderSession(std::uint16_t slots) : m_client(RECORDERLOGON(slots, 0, 0)) {}

RecorderSession::~RecorderSession() {
    // A zero handle means the logon gave no client, so there is nothing to release.
    if (m_client)
        FREEMACROS(m_client);
}

Status RecorderSession::load(const std::string& path, bool missingIsEmpty) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // Returns before the library is called, so the client's store stays as it was.
        if (errno == ENOENT && missingIsEmpty)
            return {};
        return Error::fromErrno(errno, path);
    }
    if (!S_ISREG(status.st_mode))
        return Error::withMessage(path + ": not a regular file");
    if (GETRECORDFILE(m_client, path.c_str()) == 0)
        return Error::withMessage(path + ": not a macro file, or one that is cut short or damaged");
    return {};
}

Status RecorderSession::save(const std::string& path) {
    if (SAVERECORDFILE(m_client, path.c_str()) == 0)
        return Error::withMessage(path + ": the macro file could not be written");
    return {};
}

std::vector<std::uint16_t> RecorderSession::macros() {
    // The interface lists no slots; a copy succeeds only from an occupied one, and is freed again.
    std::vector<std::uint16_t> found;
    std::uint32_t count = MACROCOUNT(m_client);
    // Numbers may have gaps: with a count of 2 and macros 1 and 5, probes 2 to 4 fail and the loop
    // ends after 5. The counter is 32 bits wide because a 16-bit one would wrap and never pass
    // 0xFFFF.
    for (std::uint32_t macro = 1; found.size() < count && macro <= 0xFFFF; ++macro) {
        std::uint16_t copy = COPYMACRO(m_client, static_cast<std::uint16_t>(macro), m_client);
        if (copy == 0)
            continue;
        // Freed at once, so that a later probe does not take the copy for a stored macro.
        FREEMACRO(m_client, copy);
        found.push_back(static_cast<std::uint16_t>(macro));
    }
    return found;
}

Result<std::string> RecorderSession::text(std::uint16_t macro, std::uint32_t timeThreshold) {
    std::uint32_t result = MACROTOTEXT(m_client, macro, timeThreshold, kLineWidth);
    // The low word is the memory handle, the high word a status: 0x00010042 gives handle 0x42 and
    // an incomplete text.
    auto handle = static_cast<std::uint16_t>(result & 0xFFFF);
    if (handle == 0)
        return Error::withMessage("no memory left to convert the macro to text");
    std::string text;
    if (const char* bytes = static_cast<const char*>(tarvMemLock(handle))) {
        // The block size bounds the search for the terminator.
        text.assign(bytes, strnlen(bytes, tarvMemSize(handle)));
        tarvMemUnlock(handle);
    }
    // Comes before the status check so that the error path releases the block too.
    tarvMemFree(handle);
    if ((result >> 16) != 0)
        return Error::withMessage("the macro is too long to be converted to text in full");
    return text;
}

CompileOutcome RecorderSession::compile(const std::string& text) {
    // TEXTTOMACRO writes into the text it is given.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    // The client goes in first; the new macro's number comes back second.
    std::uint16_t ids[2] = {m_client, 0};
    std::uint16_t range[2] = {0, 0};
    CompileOutcome outcome;
    outcome.result = TEXTTOMACRO(copy.data(), ids, range, 0, 100);
    outcome.macro = outcome.result == TTM_OK ? ids[1] : 0;
    outcome.errorStart = range[0];
    outcome.errorEnd = range[1];
    return outcome;
}

void RecorderSession::free(std::uint16_t macro) {
    FREEMACRO(m_client, macro);
}

void RecorderSession::setMacroTiming(std::uint16_t value) {
    // Takes no client handle, so the call cannot be limited to this session.
    SETMACROTIMING(value);
}

std::string compileMessage(std::uint16_t result) {
    switch (result) {
    case TTM_NOTKEYWORD:
        return "not a keyword";
    case TTM_BADARGUMENT:
        return "error in argument";
    case TTM_NOMEMORY:
        return "low memory, macro not compiled";
    case TTM_TOOMANYRECORDS:
        return "too many records for one macro";
    case TTM_FAILED:
        return "compile failed: no free macro slot or no memory for the macro";
    // TTM_OK also lands here, so call this only after a failed compile.
    default:
        return "unknown error " + std::to_string(result) + ", compile failed";
    }
}

} // namespace tarv::macrotool
