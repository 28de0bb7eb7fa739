// The event file "tarvex.bin": the event list and the macro list of the data root, written whole
// after every change and read once at start.
#pragma once

#include "platform/core/result.h"
#include "scheduler/engine/archive.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarv {

class CBaseData;
class CEvent;
class CMacro;

inline constexpr std::string_view kEventFileName = "tarvex.bin";
inline constexpr std::string_view kMacroFileName = "tarvex.tvm";

// Has the recorder library write its macro file; bound to the library by the application.
class MacroFileSaver {
  public:
    virtual ~MacroFileSaver();
    virtual Status saveRecordFile(std::uint16_t client, const std::string& path) = 0;
};

// The stream of the data root's two lists.
Result<std::vector<std::uint8_t>> writeEventStream(CBaseData& data);

struct EventLists {
    std::vector<std::unique_ptr<CEvent>> events;
    std::vector<std::unique_ptr<CMacro>> macros;
    // Bytes the two lists took; a longer file has something after them.
    std::size_t length = 0;
};
// Reads both lists, all or nothing. An error's message is describe() of what broke the stream.
Result<EventLists> readEventStream(std::span<const std::uint8_t> bytes);
// The stream, and every start within the ranges the form allows: what a load accepts.
Result<EventLists> readEventFile(std::span<const std::uint8_t> bytes);

// The errors of a save and a load carry the whole text the application shows the user.
class EventFile {
  public:
    // Files in the data directory.
    explicit EventFile(CBaseData& data);
    // Files in another directory.
    EventFile(CBaseData& data, std::string directory);

    void setMacroFileSaver(MacroFileSaver* saver) { m_macroFileSaver = saver; }

    // Does nothing unless the data is modified. The macro file is saved first; the event file
    // is then replaced as a whole or not at all. On any failure, of either file, the data stays
    // modified, so that the next change tries again.
    Status SaveAll();
    // Replaces the data root's lists with the file's. A missing file leaves them as they are and
    // is no error. A file that is there but cannot be read, or breaks the format, is moved aside
    // so that no save can destroy it, and the lists are left empty.
    Status LoadAll();

    std::string eventFilePath() const;
    std::string macroFilePath() const;

  private:
    // Temporaries of the data directory's files that a killed save left.
    void removeStaleTemporaries() const;
    std::string directory() const;

    CBaseData& m_data;
    std::optional<std::string> m_directory;
    MacroFileSaver* m_macroFileSaver = nullptr;
};

// After the recorder library could not read the macro file at start: a file that is there is
// moved aside, so that the next save cannot replace the macros it holds. No error when there
// was no file; otherwise the error carries the text for the user.
Status keepUnreadMacroFile(const std::string& path);

} // namespace tarv
