#include "scheduler/dialogs/log_lines.h"

#include "platform/core/files.h"

#include <cerrno>

namespace tarv {

namespace {

// Reads one line as the text-mode reader does: up to a line end (LF or CR LF) or the line
// limit, whichever comes first. A line end right after a full line belongs to that line.
bool readLine(std::string_view text, std::size_t& position, std::string& line) {
    if (position >= text.size())
        return false;
    std::size_t end = position;
    while (end < text.size() && text[end] != '\n' && end - position < kLogLineLimit)
        ++end;
    line.assign(text.substr(position, end - position));
    if (!line.empty() && line.back() == '\r' && end < text.size() && text[end] == '\n')
        line.pop_back();
    position = end;
    if (position < text.size() && text[position] == '\r' && position + 1 < text.size() &&
        text[position + 1] == '\n')
        ++position;
    if (position < text.size() && text[position] == '\n')
        ++position;
    return true;
}

} // namespace

std::vector<std::string_view> LogLines::entry(std::size_t index) const {
    std::vector<std::string_view> texts;
    std::size_t first = entryStarts.at(index);
    for (std::size_t line = first; line < first + 4 && line < lines.size(); ++line)
        texts.emplace_back(lines[line]);
    return texts;
}

void LogLines::clear() {
    lines.clear();
    entryStarts.clear();
}

LogLines frameLog(std::string_view text) {
    LogLines log;
    std::size_t position = 0;
    std::string line;
    while (readLine(text, position, line)) {
        log.entryStarts.push_back(log.lines.size());
        log.lines.push_back(line);
        for (int more = 1; more < 4; ++more) {
            if (!readLine(text, position, line))
                line.clear();
            log.lines.push_back(line);
        }
    }
    return log;
}

LogLoad loadLog(const std::string& path, std::size_t limitBytes) {
    LogLoad load;
    auto text = files::readFile(path, limitBytes);
    if (!text) {
        load.failure = text.error().code == EFBIG ? LogLoadFailure::TooLarge : LogLoadFailure::Missing;
        return load;
    }
    load.log = frameLog(*text);
    return load;
}

Status clearLog(const std::string& path) {
    // Emptied in place rather than replaced, so the file keeps its mode and its other names.
    auto file = files::createForWriting(path, files::kPrivateFileMode);
    if (!file)
        return file.error();
    if (file->close() != 0)
        return Error::fromErrno(errno, path);
    return {};
}

} // namespace tarv
