// The event file "tarvex.bin": the event list and the macro list of the data root, written whole
// after every change and read once at start.
#pragma once

#include "platform/core/types.h"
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

namespace ui {
class Ui;
}

inline constexpr std::string_view EVENT_FILE_NAME = "tarvex.bin";
inline constexpr std::string_view MACRO_FILE_NAME = "tarvex.tvm";

// Has the recorder library write its macro file; bound to the library by the main form.
class MacroFileSaver {
  public:
    virtual ~MacroFileSaver();
    virtual void saveRecordFile(std::uint16_t client, const std::string& path) = 0;
};

// The stream of the data root's two lists.
std::optional<std::vector<std::uint8_t>> writeEventStream(CBaseData& data, ArchiveError* error = nullptr);

struct EventLists {
    std::vector<std::unique_ptr<CEvent>> events;
    std::vector<std::unique_ptr<CMacro>> macros;
};
// Reads both lists, all or nothing.
std::optional<EventLists> readEventStream(std::span<const std::uint8_t> bytes, ArchiveError* error = nullptr);

enum class LoadStatus {
    Loaded,
    // No file, or one that cannot be opened: the lists stay empty and nothing is said.
    NotRead,
    // The file breaks the format; it was moved aside (movedTo) and the lists stay empty.
    Damaged,
};

struct LoadResult {
    LoadStatus status = LoadStatus::NotRead;
    // Where a damaged file now lies; empty when it could not be moved.
    std::string movedTo;
};

class EventFile {
  public:
    // Files in the data directory; failures are shown through ui.
    EventFile(CBaseData& data, ui::Ui& ui);
    // Files in another directory.
    EventFile(CBaseData& data, ui::Ui& ui, std::string directory);

    void setMacroFileSaver(MacroFileSaver* saver) { m_macroFileSaver = saver; }
    // Owner of the error boxes: the main form.
    void setOwnerWindow(Hwnd owner) { m_owner = owner; }

    // Does nothing unless the data is modified. The macro file is saved first; the event file
    // is then replaced as a whole or not at all. On any failure a box says so and the data
    // stays modified, so that the next change tries again. Returns whether the file was written.
    bool SaveAll();
    // Replaces the data root's lists with the file's.
    LoadResult LoadAll();

    std::string eventFilePath() const;
    std::string macroFilePath() const;

  private:
    std::string directory() const;

    CBaseData& m_data;
    ui::Ui& m_ui;
    std::optional<std::string> m_directory;
    MacroFileSaver* m_macroFileSaver = nullptr;
    Hwnd m_owner = 0;
};

// The box the main form shows once, when it opens, after LoadAll found a damaged file.
void showDamagedEventFileNotice(ui::Ui& ui, Hwnd owner, const LoadResult& result);

} // namespace tarv
