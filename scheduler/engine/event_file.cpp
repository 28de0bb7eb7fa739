#include "scheduler/engine/event_file.h"

#include "platform/core/data_directory.h"
#include "platform/core/files.h"
#include "platform/ui/ui.h"
#include "scheduler/engine/base_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv {

namespace {

constexpr const char* CAPTION = "Tarvex Plus For Windows 1.05";
constexpr const char* OPEN_FAILED = "Could not open output file.\nData not saved.";
// No real file comes near this (the index limit and the text lengths keep it to a few
// megabytes); anything larger is not read into memory.
constexpr std::size_t MAX_EVENT_FILE_SIZE = 256u << 20;
constexpr int MAX_ASIDE_NAMES = 100;

void showError(ui::Ui& ui, Hwnd owner, const std::string& text) {
    ui::messageBox(ui, owner, text, CAPTION, ui::MB_OK | ui::MB_ICONSTOP);
}

std::string writeFailedText(int error) {
    return std::string("Could not write the event file (") + std::strerror(error) + ").\nData not saved.";
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Reads at most limit + 1 bytes, so a file over the limit shows as such without being read whole.
std::optional<std::vector<std::uint8_t>> readBounded(int fd, std::size_t limit) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    while (bytes.size() <= limit) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return std::nullopt;
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails just the same when the name is taken.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

// Gives the damaged file a name of its own beside it, so that no later save can destroy it.
std::string moveAside(const std::string& path) {
    for (int attempt = 1; attempt <= MAX_ASIDE_NAMES; ++attempt) {
        std::string candidate = path + ".damaged";
        if (attempt > 1)
            candidate += "-" + std::to_string(attempt);
        if (renameWithoutReplacing(path, candidate))
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

std::string joinPath(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace

MacroFileSaver::~MacroFileSaver() = default;

std::optional<std::vector<std::uint8_t>> writeEventStream(CBaseData& data, ArchiveError* error) {
    ArchiveWriter writer;
    auto finish = [&]() -> std::optional<std::vector<std::uint8_t>> {
        if (error)
            *error = writer.error();
        if (writer.error() != ArchiveError::None)
            return std::nullopt;
        return writer.bytes();
    };
    // Each object takes an index, so lists this long fail before their count could overflow.
    if (data.m_events.size() + data.m_macros.size() >= ARCHIVE_MAX_INDEX) {
        if (error)
            *error = ArchiveError::TooManyObjects;
        return std::nullopt;
    }
    writer.writeWord(static_cast<std::uint16_t>(data.m_events.size()));
    for (auto& event : data.m_events)
        writer.writeObject(*event);
    writer.writeWord(static_cast<std::uint16_t>(data.m_macros.size()));
    for (auto& macro : data.m_macros)
        writer.writeObject(*macro);
    return finish();
}

std::optional<EventLists> readEventStream(std::span<const std::uint8_t> bytes, ArchiveError* error) {
    ArchiveReader reader(bytes);
    EventLists lists;
    auto failed = [&] {
        if (error)
            *error = reader.error();
        return reader.failed();
    };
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
    if (failed())
        return std::nullopt;
    return lists;
}

EventFile::EventFile(CBaseData& data, ui::Ui& ui) : m_data(data), m_ui(ui) {}

EventFile::EventFile(CBaseData& data, ui::Ui& ui, std::string directory)
    : m_data(data), m_ui(ui), m_directory(std::move(directory)) {}

std::string EventFile::directory() const {
    return m_directory ? *m_directory : dataDirectoryPath();
}

std::string EventFile::eventFilePath() const {
    return joinPath(directory(), EVENT_FILE_NAME);
}

std::string EventFile::macroFilePath() const {
    return joinPath(directory(), MACRO_FILE_NAME);
}

bool EventFile::SaveAll() {
    if (!m_data.m_bModified)
        return true;
    std::string folder = directory();
    (void)files::makePrivateDirectory(folder);
    if (m_macroFileSaver)
        m_macroFileSaver->saveRecordFile(m_data.m_nRecorderClient, macroFilePath());

    ArchiveError error = ArchiveError::None;
    std::optional<std::vector<std::uint8_t>> bytes = writeEventStream(m_data, &error);
    if (!bytes) {
        showError(m_ui, m_owner,
                  error == ArchiveError::TextTooLong
                      ? "An event or macro text is too long to be saved.\nData not saved."
                      : "There are too many events and macros to be saved.\nData not saved.");
        return false;
    }

    // The new file is written beside the old one and takes its name only once it is complete
    // on disk, so a crash or a full disk never leaves a half-written or empty event file.
    std::string path = eventFilePath();
    std::string temporary = joinPath(folder, ".tarvex.bin.XXXXXX");
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        showError(m_ui, m_owner, OPEN_FAILED);
        return false;
    }
    bool written = writeAll(fd, *bytes) && fsync(fd) == 0;
    int writeError = errno;
    if (close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        showError(m_ui, m_owner, writeFailedText(writeError));
        return false;
    }
    int directoryFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        fsync(directoryFd);
        close(directoryFd);
    }
    m_data.m_bModified = 0;
    return true;
}

LoadResult EventFile::LoadAll() {
    std::string path = eventFilePath();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return {};
    }
    std::optional<std::vector<std::uint8_t>> bytes = readBounded(fd, MAX_EVENT_FILE_SIZE);
    close(fd);
    std::optional<EventLists> lists;
    if (bytes)
        lists = readEventStream(*bytes);
    m_data.clear();
    if (!lists)
        return {LoadStatus::Damaged, moveAside(path)};
    m_data.m_events = std::move(lists->events);
    m_data.m_macros = std::move(lists->macros);
    return {LoadStatus::Loaded, {}};
}

void showDamagedEventFileNotice(ui::Ui& ui, Hwnd owner, const LoadResult& result) {
    if (result.status != LoadStatus::Damaged)
        return;
    std::string text = "The event file could not be read";
    if (result.movedTo.empty())
        text += " and could not be moved aside; it will be replaced when events are next saved.";
    else
        text += ". It was kept as\n" + result.movedTo + ".";
    text += "\nTarvex Plus starts with no events and no macros.";
    showError(ui, owner, text);
}

} // namespace tarv
