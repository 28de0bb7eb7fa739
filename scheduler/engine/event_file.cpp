#include "scheduler/engine/event_file.h"

#include "platform/core/data_directory.h"
#include "platform/core/files.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_log.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tarv {

namespace {

constexpr std::string_view kOpenFailed = "Could not open output file.\nData not saved.";
constexpr std::string_view kDataNotSaved = ".\nData not saved.";
constexpr std::string_view kMacrosNotSaved = ".\nMacros not saved.";
constexpr std::string_view kAsideSuffix = ".damaged";
// The password file belongs to the dialogs, which the engine does not see; its name is fixed.
constexpr std::string_view kPasswordFileName = "tarvex.ud2";

// As the event file's message says why: a full disk and a read-only directory call for
// different fixes.
std::string macroFileNotice(const Error& error) {
    std::string text = "Could not write the macro file";
    if (error.code)
        text += " (" + std::string(std::strerror(error.code)) + ")";
    return text + std::string(kMacrosNotSaved);
}

Error saveFailed(std::string text, const Status& macros) {
    // The macro file was saved first; when that failed too, the user hears of both.
    if (!macros)
        text += "\n\n" + macroFileNotice(macros.error());
    return Error::withMessage(std::move(text));
}

// The text of a file that could not be read: why, and where it now lies.
std::string unreadNotice(std::string_view file, const std::string& reason, const Result<std::string>& aside) {
    std::string text = "The " + std::string(file) + " could not be read.\n" + reason + ".\n";
    if (aside)
        return text + "It was kept as\n" + *aside + ".\n";
    return text + "It could not be moved aside (" + aside.error().message + ") and will be replaced at the " +
           "next save.\n";
}

// The lists were read whole, so they stand; the next save would drop what follows them, so the
// file as it was is kept beside it first.
Error trailingBytesNotice(const std::string& path, const std::string& bytes, std::size_t used) {
    std::string text = "The event file has " + std::to_string(bytes.size() - used) +
                       " bytes after its last record, which the next save would drop.\n";
    Result<std::string> copy = files::copyAside(path, bytes, kAsideSuffix);
    if (copy)
        return Error::withMessage(text + "The whole file was kept as\n" + *copy + ".");
    return Error::withMessage(text + "It could not be copied aside (" + copy.error().message + ").");
}

} // namespace

MacroFileSaver::~MacroFileSaver() = default;

Result<std::vector<std::uint8_t>> writeEventStream(CBaseData& data) {
    // Each object takes an index, so lists this long fail before their count could overflow.
    if (data.m_events.size() + data.m_macros.size() >= kArchiveMaxIndex)
        return Error::withMessage(std::string(describe(ArchiveError::TooManyObjects)));
    ArchiveWriter writer;
    writer.writeWord(static_cast<std::uint16_t>(data.m_events.size()));
    for (auto& event : data.m_events)
        writer.writeObject(*event);
    writer.writeWord(static_cast<std::uint16_t>(data.m_macros.size()));
    for (auto& macro : data.m_macros)
        writer.writeObject(*macro);
    if (writer.error() != ArchiveError::None)
        return Error::withMessage(std::string(describe(writer.error())));
    return writer.bytes();
}

Result<EventLists> readEventStream(std::span<const std::uint8_t> bytes) {
    ArchiveReader reader(bytes);
    EventLists lists;
    std::uint16_t eventCount = reader.readWord();
    for (std::uint16_t i = 0; i < eventCount && !reader.failed(); ++i) {
        std::unique_ptr<CObject> object = reader.readObject(CEvent::classCEvent);
        // A "no object" record leaves no hole in a list of owned events.
        if (object)
            lists.events.emplace_back(static_cast<CEvent*>(object.release()));
    }
    std::uint16_t macroCount = reader.readWord();
    for (std::uint16_t i = 0; i < macroCount && !reader.failed(); ++i) {
        std::unique_ptr<CObject> object = reader.readObject(CMacro::classCMacro);
        if (object)
            lists.macros.emplace_back(static_cast<CMacro*>(object.release()));
    }
    if (reader.failed())
        return Error::withMessage(std::string(describe(reader.error())));
    lists.length = reader.position();
    return lists;
}

Result<EventLists> readEventFile(std::span<const std::uint8_t> bytes) {
    Result<EventLists> lists = readEventStream(bytes);
    if (!lists)
        return lists;
    // A start no form could have saved is damage, and would feed the due check nonsense.
    for (const auto& event : lists->events) {
        if (std::optional<std::string_view> field = fieldOutsideItsRange(event->m_time))
            return Error::withMessage("The event \"" + event->m_strTitle.substr(0, 64) + "\" has a " +
                                      std::string(*field) + " outside its range");
    }
    return lists;
}

EventFile::EventFile(CBaseData& data) : m_data(data) {}

EventFile::EventFile(CBaseData& data, std::string directory)
    : m_data(data), m_directory(std::move(directory)) {}

std::string EventFile::directory() const {
    return m_directory ? *m_directory : dataDirectoryPath();
}

std::string EventFile::eventFilePath() const {
    return files::joinPath(directory(), kEventFileName);
}

std::string EventFile::macroFilePath() const {
    return files::joinPath(directory(), kMacroFileName);
}

Status EventFile::SaveAll() {
    if (!m_data.m_bModified)
        return {};
    // A directory that cannot be made is told as the event file that cannot be created, once
    // the macro file has had its try.
    Status folder = files::makePrivateDirectory(directory());
    Status macros;
    if (m_macroFileSaver)
        macros = m_macroFileSaver->saveRecordFile(m_data.m_nRecorderClient, macroFilePath());

    Result<std::vector<std::uint8_t>> bytes = writeEventStream(m_data);
    if (!bytes)
        return saveFailed(bytes.error().message + std::string(kDataNotSaved), macros);
    if (!folder)
        return saveFailed(std::string(kOpenFailed), macros);
    Result<files::Replacement> file = files::beginReplacement(eventFilePath());
    if (!file)
        return saveFailed(std::string(kOpenFailed), macros);
    Status written = file->write({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    if (written)
        written = file->commit();
    if (!written) {
        return saveFailed("Could not write the event file (" +
                              std::string(std::strerror(written.error().code)) + ")" +
                              std::string(kDataNotSaved),
                          macros);
    }
    if (!macros)
        return Error::withMessage(macroFileNotice(macros.error()));
    m_data.m_bModified = 0;
    return {};
}

void EventFile::removeStaleTemporaries() const {
    const std::string folder = directory();
    for (std::string_view name : {kEventFileName, kMacroFileName, kEventLogFileName, kPasswordFileName})
        files::removeStaleTemporaries(folder, name, files::UndottedTemporaries::Remove);
}

Status EventFile::LoadAll() {
    // The single-copy lock is held by now, so no temporary here belongs to a save in progress.
    removeStaleTemporaries();
    std::string path = eventFilePath();
    Result<std::string> bytes = files::readFile(path);
    if (!bytes && bytes.error().code == ENOENT)
        return {};
    std::string reason;
    if (bytes) {
        Result<EventLists> lists =
            readEventFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        m_data.clear();
        if (lists) {
            m_data.m_events = std::move(lists->events);
            m_data.m_macros = std::move(lists->macros);
            if (lists->length == bytes->size())
                return {};
            return trailingBytesNotice(path, *bytes, lists->length);
        }
        reason = lists.error().message;
    } else {
        m_data.clear();
        reason = bytes.error().message;
    }
    return Error::withMessage(unreadNotice("event file", reason, files::moveAside(path, kAsideSuffix)) +
                              "Tarvex Plus starts with no events and no macros.");
}

Status keepUnreadMacroFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
        return {};
    Result<std::string> aside = files::moveAside(path, kAsideSuffix);
    return Error::withMessage(unreadNotice("macro file", "The recorder library refused it", aside) +
                              "Tarvex Plus starts without the macros it could not read.");
}

} // namespace tarv
