/*
 * Keeps the macro names of an event file in memory, where callers look entries up and point them
 * at other macro numbers. load fills the lists, find and entryFor search the macros in them,
 * assign and replaceAll change those, and save writes macros and events back together. Nothing
 * reaches the disk before save, so a caller that gives up earlier leaves the file as it was.
 */
#include "tools/macro/macro_names.h"

#include "platform/core/ascii.h"
#include "platform/core/files.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event.h"
#include "scheduler/engine/macro.h"

#include <cerrno>

namespace tarv::macrotool {

std::string eventFileBeside(const std::string& macroFilePath) {
    return files::joinPath(files::directoryOf(macroFilePath), kEventFileName);
}

std::optional<std::uint16_t> macroNumberOf(std::string_view name) {
    // At most five digits follow the "#", so the value stays below 100000 and can't overflow
    // before the range check. "#65535" is accepted, "#65536" is not, and "#0" is refused so that
    // callers can use 0 for no macro.
    if (name.size() < 2 || name.size() > 6 || name.front() != '#')
        return std::nullopt;
    unsigned value = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

Result<MacroNames> MacroNames::load(const std::string& eventFilePath) {
    MacroNames names;
    names.m_path = eventFilePath;
    Result<std::string> bytes = files::readFile(eventFilePath);
    if (!bytes) {
        // The path is already set, so names that began without a file can still be saved to it.
        // Other read errors are passed on; taking them for an empty list would lose the events at
        // the next save.
        if (bytes.error().code == ENOENT)
            return names;
        return bytes.error();
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    Result<EventLists> lists = readEventStream(std::span<const std::uint8_t>(data, bytes->size()));
    if (!lists)
        return Error::withMessage(eventFilePath + ": not an event file of the scheduler, or a damaged one (" +
                                  lists.error().message + ")");
    names.m_lists = std::move(*lists);
    return names;
}

// With entries "Copy" and "COPY", "COPY" gives the second at once, while "copy" matches both and
// gives null instead of a guess. The pointer stays good when entries are added, but not after
// replaceAll.
CMacro* MacroNames::find(std::string_view name) {
    for (auto& entry : m_lists.macros) {
        if (entry->m_strName == name)
            return entry.get();
    }
    CMacro* found = nullptr;
    for (auto& entry : m_lists.macros) {
        if (!equalsIgnoringCase(entry->m_strName, name))
            continue;
        if (found)
            return nullptr;
        found = entry.get();
    }
    return found;
}

const CMacro* MacroNames::entryFor(std::uint16_t macro) const {
    for (const auto& entry : m_lists.macros) {
        if (static_cast<std::uint16_t>(entry->m_nSlot) == macro)
            return entry.get();
    }
    return nullptr;
}

void MacroNames::assign(const std::string& name, const std::string& comment, std::uint16_t macro) {
    CMacro* entry = find(name);
    // An existing entry gets the new number and keeps its own name and comment; the comment passed
    // in is used for a new entry alone.
    if (!entry) {
        m_lists.macros.push_back(std::make_unique<CMacro>());
        entry = m_lists.macros.back().get();
        entry->m_strName = name;
        entry->m_strComment = comment;
    }
    entry->m_nSlot = macro;
}

void MacroNames::replaceAll(std::vector<std::unique_ptr<CMacro>> entries) {
    m_lists.macros = std::move(entries);
}

Status MacroNames::save() {
    // writeEventStream takes a CBaseData, so the lists are lent to one by moving their elements.
    // They must be moved back before the first return, or a failed write would leave this object
    // with null entries.
    CBaseData data;
    for (auto& event : m_lists.events)
        data.addEvent(std::move(event));
    for (auto& macro : m_lists.macros)
        data.addMacro(std::move(macro));
    Result<std::vector<std::uint8_t>> stream = writeEventStream(data);
    // The lists come back whatever happens, so the object stays usable.
    m_lists.events = std::move(data.m_events);
    m_lists.macros = std::move(data.m_macros);
    if (!stream)
        return Error::withMessage(m_path + ": " + stream.error().message);
    return files::writeFileAtomically(
        m_path, std::string_view(reinterpret_cast<const char*>(stream->data()), stream->size()));
}

} // namespace tarv::macrotool
