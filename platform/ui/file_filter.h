// The file-open dialog's filter text: name and pattern pairs separated by '|'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarv::ui {

// The pattern of a filter that shows the files the user may run, whatever their names: Linux
// programs and scripts carry no extension a pattern could match.
inline constexpr std::string_view kExecutableFilesPattern = "[executable]";

struct FileFilter {
    std::string name;    // "Executable (*.exe)"
    std::string pattern; // "*.exe"; several patterns are separated by ';'
    // Set for kExecutableFilesPattern, whose pattern is then "*".
    bool executableOnly = false;
};

// Blanks around each part are dropped; an empty name ends the list ("||").
std::vector<FileFilter> parseFileFilter(std::string_view text);

} // namespace tarv::ui
