/*
 * Turns a string number into a view of a fixed caption, or an empty view for an unknown number.
 */
#include "scheduler/resources/strings.h"

#include "scheduler/resources/resource_ids.h"

namespace tarv::res {

std::string_view loadString(int id) {
    switch (id) {
    case IDS_APP_TITLE:
        return kAppTitle;
    case IDS_APP_TITLE_ICON:
        return kAppTitleIcon;
    default:
        return {};
    }
}

} // namespace tarv::res
