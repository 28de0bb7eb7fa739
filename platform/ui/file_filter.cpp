/*
 * Splits the filter text at each '|' into trimmed parts, then pairs them up as name and pattern.
 * The parts are views into the caller's text; the finished filters own their strings.
 */
#include "platform/ui/file_filter.h"

namespace tarv::ui {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<FileFilter> parseFileFilter(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            parts.push_back(trimmed(text.substr(start)));
            break;
        }
        parts.push_back(trimmed(text.substr(start, bar - start)));
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    // A last name without a pattern is dropped. "Text|*.txt||" splits into "Text", "*.txt", "" and
    // "", so the second pair, with its empty name, ends the list.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        if (parts[i + 1] == kExecutableFilesPattern)
            filters.push_back(FileFilter{std::string(parts[i]), "*", true});
        else
            filters.push_back(FileFilter{std::string(parts[i]), std::string(parts[i + 1])});
    }
    return filters;
}

} // namespace tarv::ui
