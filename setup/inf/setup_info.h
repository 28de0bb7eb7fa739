// The setup information file "SETUP.INF": its grammar, and the tables that parsing fills.
#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::setup {

inline constexpr std::string_view kSetupInfoName = "SETUP.INF";
// Only this much of the file is read.
inline constexpr std::size_t kSetupInfoLimit = 10240;
inline constexpr std::size_t kMaxLineLength = 111;

// Widths of the table fields, in bytes.
inline constexpr std::size_t kAppNameWidth = 39;
inline constexpr std::size_t kDefDirWidth = 65;
inline constexpr std::size_t kGroupFileWidth = 13;
inline constexpr std::size_t kGroupNameWidth = 29;
inline constexpr std::size_t kDiskLabelWidth = 49;
inline constexpr std::size_t kDirectoryPathWidth = 29;
inline constexpr std::size_t kDescriptionWidth = 49;
// Linux names are not 8.3: the product's own libraries are longer than 13 characters, so a
// name may be as long as the file system allows.
inline constexpr std::size_t kFileNameWidth = 255;
inline constexpr std::size_t kItemTitleWidth = 29;

// Capacities of the tables.
inline constexpr std::size_t kMaxDisks = 10;
inline constexpr std::size_t kMaxDirectories = 25;
inline constexpr std::size_t kMaxFiles = 200;
inline constexpr std::size_t kMaxItems = 20;

struct ApplicationRecord {
    std::string appName;
    std::string defDir;
    std::uint16_t spaceNeeded = 0; // kilobytes
    std::string groupFile;
    std::string groupName;
};

struct DiskEntry {
    std::uint16_t number = 0;
    std::string label;
};

struct DirectoryEntry {
    std::uint16_t number = 0;
    // Relative to the destination, elements joined with "/"; "." for the destination itself.
    std::string path;
};

struct FileEntry {
    std::string description;
    std::string fileName;
    std::uint16_t directory = 0;
    std::uint16_t disk = 0;
    bool skip = false;
};

struct ItemEntry {
    std::string programFile;
    std::string title;
    std::string iconFile; // empty: the program file
    std::uint16_t iconIndex = 0;
};

struct SetupInfo {
    ApplicationRecord application;
    std::vector<DiskEntry> disks;
    std::vector<DirectoryEntry> directories;
    std::vector<FileEntry> files;
    std::vector<ItemEntry> items;

    // Searched from the last entry towards the first: a later entry of a number wins.
    const DiskEntry* findDisk(std::uint16_t number) const;
    const DirectoryEntry* findDirectory(std::uint16_t number) const;
    // The first entry of that name, compared without regard to case.
    const FileEntry* findFile(std::string_view fileName) const;
};

// Parses the text of the file. Texts shown to the user that are longer than their field are
// cut to it; everything that would install something other than the file says is refused
// with an error naming the line: a line longer than 111 characters, a line of a known
// section outside the grammar, a number above 65,535, a file or directory name longer than
// its field or one that leaves the destination or source directory, a full table, a file
// whose directory number has no entry, and a file longer than 10,240 bytes that has no
// "[End]" within them.
Result<SetupInfo> parseSetupInfo(std::string_view text);

// A relative directory path with "\" or "/" between its elements, in the form the tables
// keep; an error for absolute paths, drive letters and ".." elements.
Result<std::string> normaliseRelativePath(std::string_view path);
// True for a single file name: not empty, no separator, not "." or "..".
bool isPlainFileName(std::string_view name);

} // namespace tarv::setup
