/*
 * Turns the text of an information file into a SetupInfo, or stops at the first error.
 * Parser::parse cuts the text into lines, and line follows the section headers and passes entries
 * to keyValue, fileLine or itemLine, which add to one shared m_info. Names and paths that exceed a
 * limit are refused, since a shortened one would mean something else, while titles, labels and
 * descriptions are cut. Links from files to directories are checked after the last line, so
 * sections may come in any order. A Parser serves one text: its state is not reset and the result
 * is moved out.
 */
#include "setup/inf/setup_info.h"

#include "platform/core/ascii.h"

#include <algorithm>
#include <optional>

namespace tarv::setup {

namespace {

// None holds before the first header and Ignored after an unknown one; lines are skipped in both.
// End also stops the loop in parse.
enum class Section { None, Ignored, Application, Disks, Dirs, Files, PmInfo, End };

std::string_view trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Cut to the width without leaving half of a UTF-8 sequence behind.
std::string cutToWidth(std::string_view text, std::size_t width) {
    if (text.size() <= width)
        return std::string(text);
    std::size_t end = width;
    // text[end] is the first byte to be dropped. If it continues a sequence, the cut moves back to
    // that sequence's first byte, which is dropped too: "abcé" has 5 bytes, and a width of 4 gives
    // "abc".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// The whole trimmed line has to match, brackets included. Any other line starting with '[' opens
// an ignored section, so its entries are skipped without an error until a known header follows.
Section sectionNamed(std::string_view line) {
    struct Name {
        std::string_view text;
        Section section;
    };
    static constexpr Name kNames[] = {
        {"[Application]", Section::Application},
        {"[Disks]", Section::Disks},
        {"[Dirs]", Section::Dirs},
        {"[Files]", Section::Files},
        {"[PM Info]", Section::PmInfo},
        {"[End]", Section::End},
    };
    for (const Name& name : kNames) {
        if (equalsIgnoringCase(line, name.text))
            return name.section;
    }
    return Section::Ignored;
}

std::vector<std::string_view> splitFields(std::string_view text) {
    // Empty fields are kept, so positions stay fixed: "a,,b" gives "a", "" and "b". There is no
    // quoting, so a field cannot contain a comma.
    std::vector<std::string_view> fields;
    for (;;) {
        auto comma = text.find(',');
        fields.push_back(trim(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            return fields;
        text.remove_prefix(comma + 1);
    }
}

class Parser {
  public:
    Result<SetupInfo> parse(std::string_view text);

  private:
    Status line(std::string_view text);
    Status keyValue(std::string_view text);
    Status fileLine(std::string_view text);
    Status itemLine(std::string_view text);
    Error error(std::string_view what) const {
        return Error::withMessage("SETUP.INF, line " + std::to_string(m_lineNumber) + ": " +
                                  std::string(what));
    }
    // The leading decimal digits; 0 when there are none.
    Result<std::uint16_t> number(std::string_view text) const;
    Result<std::string> fileName(std::string_view text) const;

    SetupInfo m_info;
    Section m_section = Section::None;
    // Counts blank lines and comments too, so that the number in an error matches the line in the
    // file.
    int m_lineNumber = 0;
};

Result<std::uint16_t> Parser::number(std::string_view text) const {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Tested after each digit: value is at most 65535 before a step, so the next is at most
        // 655359 and cannot overflow 32 bits. Reading stops at the first other character, so
        // "12abc" gives 12.
        if (value > 0xFFFF)
            return error("the number \"" + std::string(text) + "\" is larger than 65535");
    }
    return static_cast<std::uint16_t>(value);
}

Result<std::string> Parser::fileName(std::string_view text) const {
    if (!isPlainFileName(text))
        return error("\"" + std::string(text) + "\" is not a plain file name");
    if (text.size() > kFileNameWidth)
        return error("the file name \"" + std::string(text) + "\" is longer than 255 characters");
    return std::string(text);
}

Status Parser::keyValue(std::string_view text) {
    // Split at the first '=', so the value may contain more of them.
    auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return error("a line of the form key=value was expected");
    std::string_view key = trim(text.substr(0, equals));
    std::string_view value = trim(text.substr(equals + 1));
    switch (m_section) {
    case Section::Application: {
        // Unknown keys are passed over, and a repeated key overwrites the value read before.
        ApplicationRecord& app = m_info.application;
        if (equalsIgnoringCase(key, "AppName")) {
            app.appName = cutToWidth(value, kAppNameWidth);
        } else if (equalsIgnoringCase(key, "DefDir")) {
            if (value.size() > kDefDirWidth)
                return error("DefDir is longer than 65 characters");
            app.defDir = std::string(value);
        } else if (equalsIgnoringCase(key, "SpaceNeeded")) {
            Result<std::uint16_t> kilobytes = number(value);
            if (!kilobytes)
                return kilobytes.error();
            app.spaceNeeded = *kilobytes;
        } else if (equalsIgnoringCase(key, "DefPMGroup")) {
            // Only the first comma splits: "A.GRP, Tools, Extra" gives the file "A.GRP" and the
            // name "Tools, Extra".
            auto comma = value.find(',');
            // Without a comma the value names the group and there is no group file.
            std::string_view file =
                comma == std::string_view::npos ? std::string_view() : trim(value.substr(0, comma));
            std::string_view name = comma == std::string_view::npos ? value : trim(value.substr(comma + 1));
            if (file.size() > kGroupFileWidth)
                return error("the group file name is longer than 13 characters");
            app.groupFile = std::string(file);
            app.groupName = cutToWidth(name, kGroupNameWidth);
        }
        return {};
    }
    case Section::Disks: {
        if (m_info.disks.size() == kMaxDisks)
            return error("more than 10 disks are listed");
        Result<std::uint16_t> disk = number(key);
        if (!disk)
            return disk.error();
        // A number listed twice is stored twice and counts twice towards the limit; findDisk then
        // returns the later one.
        m_info.disks.push_back({*disk, cutToWidth(value, kDiskLabelWidth)});
        return {};
    }
    case Section::Dirs: {
        if (m_info.directories.size() == kMaxDirectories)
            return error("more than 25 directories are listed");
        Result<std::uint16_t> directory = number(key);
        if (!directory)
            return directory.error();
        // The width applies to the path as written, before repeated separators and "." elements
        // are taken out.
        if (value.size() > kDirectoryPathWidth)
            return error("the directory path \"" + std::string(value) + "\" is longer than 29 characters");
        Result<std::string> path = normaliseRelativePath(value);
        if (!path)
            return error(path.error().message);
        m_info.directories.push_back({*directory, std::move(*path)});
        return {};
    }
    default:
        return {};
    }
}

Status Parser::fileLine(std::string_view text) {
    std::vector<std::string_view> fields = splitFields(text);
    // Fields after the fifth are ignored. A comma inside the description shifts the fields behind
    // it.
    if (fields.size() < 5)
        return error("a file line needs five fields: description, file, directory, disk, skip");
    if (m_info.files.size() == kMaxFiles)
        return error("more than 200 files are listed");
    FileEntry entry;
    entry.description = cutToWidth(fields[0], kDescriptionWidth);
    Result<std::string> name = fileName(fields[1]);
    if (!name)
        return name.error();
    entry.fileName = std::move(*name);
    Result<std::uint16_t> directory = number(fields[2]);
    if (!directory)
        return directory.error();
    Result<std::uint16_t> disk = number(fields[3]);
    if (!disk)
        return disk.error();
    // The directory number is stored unchecked here, because its section may still follow; parse
    // checks it at the end.
    entry.directory = *directory;
    entry.disk = *disk;
    // The first letter decides: "Y" and "yes" skip, "N" and an empty field do not.
    entry.skip = !fields[4].empty() && (fields[4].front() == 'Y' || fields[4].front() == 'y');
    m_info.files.push_back(std::move(entry));
    return {};
}

Status Parser::itemLine(std::string_view text) {
    std::vector<std::string_view> fields = splitFields(text);
    // Three fields are refused because an icon file needs its index. Fields after the fourth are
    // ignored.
    if (fields.size() != 2 && fields.size() < 4)
        return error("an item line needs two fields (program, title) or four (with icon file and index)");
    if (m_info.items.size() == kMaxItems)
        return error("more than 20 items are listed");
    ItemEntry item;
    Result<std::string> program = fileName(fields[0]);
    if (!program)
        return program.error();
    item.programFile = std::move(*program);
    item.title = cutToWidth(fields[1], kItemTitleWidth);
    if (fields.size() >= 4) {
        // The icon file may be left empty while the index is still read: "prog,Title,,2" sets the
        // index to 2 and no icon file.
        if (!fields[2].empty()) {
            Result<std::string> icon = fileName(fields[2]);
            if (!icon)
                return icon.error();
            item.iconFile = std::move(*icon);
        }
        Result<std::uint16_t> index = number(fields[3]);
        if (!index)
            return index.error();
        item.iconIndex = *index;
    }
    m_info.items.push_back(std::move(item));
    return {};
}

Status Parser::line(std::string_view raw) {
    // Measured before trimming, so leading and trailing blanks count; the '\r' of a line ending is
    // already gone.
    if (raw.size() > kMaxLineLength)
        return error("the line is longer than 111 characters");
    std::string_view text = trim(raw);
    if (text.empty() || text.front() == ';')
        return {};
    // Tested before the section is looked at, so a header also ends an ignored section. An entry
    // cannot start with '['.
    if (text.front() == '[') {
        m_section = sectionNamed(text);
        return {};
    }
    switch (m_section) {
    case Section::None:
    case Section::Ignored:
    case Section::End:
        return {};
    case Section::Application:
    case Section::Disks:
    case Section::Dirs:
        return keyValue(text);
    case Section::Files:
        return fileLine(text);
    case Section::PmInfo:
        return itemLine(text);
    }
    return {};
}

Result<SetupInfo> Parser::parse(std::string_view whole) {
    std::string_view text = whole.substr(0, std::min(whole.size(), kSetupInfoLimit));
    while (!text.empty() && m_section != Section::End) {
        auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // True for a last piece that runs into the limit with more text behind it. A line whose
        // '\n' is the last byte within the limit is whole and is still read.
        bool cutByLimit = end == std::string_view::npos && whole.size() > kSetupInfoLimit;
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        ++m_lineNumber;
        // The section is not End here, so leaving the loop leads straight to the length error
        // below.
        if (cutByLimit)
            break;
        if (Status read = line(raw); !read)
            return read.error();
    }
    // A line cut at the limit could read as another, shorter entry: only an "[End]" within the
    // limit makes the rest of a longer file safe to leave unread.
    if (m_section != Section::End && whole.size() > kSetupInfoLimit)
        return Error::withMessage("SETUP.INF is longer than 10240 bytes and has no [End] within them");
    // Disk numbers are not checked in this way, so findDisk can return null for the disk of an
    // accepted file.
    for (const FileEntry& file : m_info.files) {
        if (!m_info.findDirectory(file.directory))
            return Error::withMessage("SETUP.INF: the file " + file.fileName + " names directory " +
                                      std::to_string(file.directory) + ", which [Dirs] does not list");
    }
    // m_info is a member, so without the move it would be copied into the result.
    return std::move(m_info);
}

} // namespace

const DiskEntry* SetupInfo::findDisk(std::uint16_t number) const {
    // Searched from the back so that the last of several equal numbers wins: after "1=A" and "1=B"
    // disk 1 is B. The pointer leads into the vector and is valid only while that stays unchanged.
    for (auto entry = disks.rbegin(); entry != disks.rend(); ++entry) {
        if (entry->number == number)
            return &*entry;
    }
    return nullptr;
}

const DirectoryEntry* SetupInfo::findDirectory(std::uint16_t number) const {
    for (auto entry = directories.rbegin(); entry != directories.rend(); ++entry) {
        if (entry->number == number)
            return &*entry;
    }
    return nullptr;
}

const FileEntry* SetupInfo::findFile(std::string_view fileName) const {
    // Searched from the front, unlike the numbers: of several entries with one name the first
    // wins, whatever the case of its letters.
    for (const FileEntry& entry : files) {
        if (equalsIgnoringCase(entry.fileName, fileName))
            return &entry;
    }
    return nullptr;
}

Result<SetupInfo> parseSetupInfo(std::string_view text) {
    return Parser().parse(text);
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

Result<std::string> normaliseRelativePath(std::string_view path) {
    std::string quoted = "the directory path \"" + std::string(path) + "\"";
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return Error::withMessage(quoted + " is absolute; it must lie inside the destination directory");
    // Catches "C:\x" as well as "C:x", which has no leading separator for the test above to find.
    if (path.size() >= 2 && path[1] == ':')
        return Error::withMessage(quoted + " names a drive; it must lie inside the destination directory");
    std::string normal;
    while (!path.empty()) {
        auto separator = path.find_first_of("/\\");
        std::string_view element = path.substr(0, separator);
        path.remove_prefix(separator == std::string_view::npos ? path.size() : separator + 1);
        // Refused even where the path would end up inside again, as in "a/../b"; nothing is
        // resolved against earlier elements.
        if (element == "..")
            return Error::withMessage(quoted +
                                      " goes up with \"..\"; it must lie inside the destination directory");
        if (element.empty() || element == ".")
            continue;
        if (!normal.empty())
            normal += '/';
        normal += element;
    }
    // A path without real elements, such as "" or "./", means the destination itself and becomes
    // ".". "sub\.\bin//x" becomes "sub/bin/x".
    return normal.empty() ? std::string(".") : normal;
}

} // namespace tarv::setup
