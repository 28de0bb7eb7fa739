// The names of the macros in a macro file. The macro file holds only numbered slots; the
// scheduler keeps each macro's name, comment and number in its event file, which lies beside
// the macro file ("tarvex.bin" beside "tarvex.tvm"). Events in that file are kept as they are.
#pragma once

#include "platform/core/result.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::macrotool {

// "tarvex.bin" in the macro file's directory.
std::string eventFileBeside(const std::string& macroFilePath);

class MacroNames {
  public:
    // A missing event file gives no names; one that cannot be read is an error.
    static Result<MacroNames> load(const std::string& eventFilePath);

    const std::string& path() const { return m_path; }
    const std::vector<std::unique_ptr<CMacro>>& entries() const { return m_lists.macros; }

    // The entry with this name: the exact name, else the only one that differs in case alone.
    CMacro* find(std::string_view name);
    // The entry whose macro number this is.
    const CMacro* entryFor(std::uint16_t macro) const;

    // Points the name at the macro number, adding an entry for a new name.
    void assign(const std::string& name, const std::string& comment, std::uint16_t macro);
    // Every macro entry replaced; the events stay.
    void replaceAll(std::vector<std::unique_ptr<CMacro>> entries);

    // Rewrites the event file whole, atomically.
    Status save();

  private:
    std::string m_path;
    EventLists m_lists;
};

// "#N" names a macro by its number; nothing when the text is no such form.
std::optional<std::uint16_t> macroNumberOf(std::string_view name);

} // namespace tarv::macrotool
