#include "scheduler/dialogs/special_functions.h"

#include "scheduler/engine/event_actions.h"
#include "scheduler/resources/review_ids.h"

namespace tarv {

using namespace res;

int specialButtonFor(std::string_view command) {
    if (command == SPECIAL_EXIT_WINDOWS)
        return IDC_SPECIAL_EXIT_WINDOWS;
    if (command == SPECIAL_RESTART_COMPUTER)
        return IDC_SPECIAL_RESTART_COMPUTER;
    return IDC_SPECIAL_RESTART_WINDOWS;
}

std::string_view specialCommandOf(int buttonId) {
    switch (buttonId) {
    case IDC_SPECIAL_RESTART_WINDOWS:
        return SPECIAL_RESTART_WINDOWS;
    case IDC_SPECIAL_RESTART_COMPUTER:
        return SPECIAL_RESTART_COMPUTER;
    case IDC_SPECIAL_EXIT_WINDOWS:
        return SPECIAL_EXIT_WINDOWS;
    default:
        return {};
    }
}

bool isSpecialCommand(std::string_view command) {
    return command == SPECIAL_RESTART_WINDOWS || command == SPECIAL_RESTART_COMPUTER ||
           command == SPECIAL_EXIT_WINDOWS;
}

} // namespace tarv
