// The file-open dialog's filter text: name and pattern pairs separated by '|'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarv::ui {

struct FileFilter {
    std::string name;    // "Executable (*.exe)"
    std::string pattern; // "*.exe"; several patterns are separated by ';'
};

// Blanks around each part are dropped; an empty name ends the list ("||").
std::vector<FileFilter> parseFileFilter(std::string_view text);

} // namespace tarv::ui
