/*
 * Makes a typed directory absolute and then rebuilds it from its elements. It works on the text
 * alone, so symbolic links are not followed and the directory need not exist.
 */
#include "setup/flow/destination_path.h"

#include <vector>

namespace tarv::setup {

std::string qualifyDirectory(std::string_view typed, std::string_view currentDirectory,
                             std::string_view home) {
    std::string full;
    if (typed == "~" || typed.starts_with("~/"))
        full = std::string(home) + "/" + std::string(typed.substr(1));
    else if (typed.starts_with("/"))
        full = std::string(typed);
    else
        full = std::string(currentDirectory) + "/" + std::string(typed);
    std::vector<std::string_view> elements;
    std::string_view rest = full;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view element = rest.substr(0, slash);
        // Without the npos case, slash + 1 would wrap to 0 and the loop would never end.
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (element.empty() || element == ".")
            continue;
        // At the root there is nothing to remove, so "/../a" becomes "/a".
        if (element == "..") {
            if (!elements.empty())
                elements.pop_back();
            continue;
        }
        elements.push_back(element);
    }
    std::string qualified;
    for (std::string_view element : elements) {
        qualified += '/';
        qualified += element;
    }
    return qualified.empty() ? std::string("/") : qualified;
}

} // namespace tarv::setup
