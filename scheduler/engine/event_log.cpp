#include "scheduler/engine/event_log.h"

#include "platform/core/clock.h"
#include "platform/core/data_directory.h"
#include "scheduler/engine/event.h"

#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv {

namespace {

constexpr std::string_view LINE_END = "\r\n";

// The C locale whatever the desktop's: the toolkit sets the process locale from the
// environment, and many locales have no AM/PM text, which would leave the time ambiguous.
std::string formatTime(const char* format, const std::tm& fields) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    char text[64];
    std::size_t length = cLocale ? strftime_l(text, sizeof text, format, &fields, cLocale)
                                 : std::strftime(text, sizeof text, format, &fields);
    return std::string(text, length);
}

} // namespace

std::string eventLogPath() {
    return dataFilePath(EVENT_LOG_FILE_NAME);
}

std::string formatLogRecord(const CEvent& event, std::time_t when) {
    std::tm fields = localTime(when);
    std::string record;
    for (const std::string& line : {event.m_strTitle, event.m_strCommand, formatTime("%m/%d/%y", fields),
                                    formatTime("%I:%M %p", fields)}) {
        record += line;
        record += LINE_END;
    }
    return record;
}

void WriteLogRecord(const CEvent& event, std::time_t when) {
    ensureDataDirectory();
    WriteLogRecord(event, eventLogPath(), when);
}

void WriteLogRecord(const CEvent& event, const std::string& logPath, std::time_t when) {
    std::string record = formatLogRecord(event, when);
    int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat before {};
    bool sized = fstat(fd, &before) == 0;
    std::size_t done = 0;
    while (done < record.size()) {
        ssize_t written = write(fd, record.data() + done, record.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    // A partial record (a full disk) would shift every later record's lines for the viewer.
    if (done < record.size() && done > 0 && sized)
        (void)ftruncate(fd, before.st_size);
    close(fd);
}

} // namespace tarv
