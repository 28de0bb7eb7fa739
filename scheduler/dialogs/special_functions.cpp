/*
 * Maps the three special-function command texts to their radio buttons and back, comparing
 * exactly, so a difference in case or an extra blank makes a text no command.
 */
#include "scheduler/dialogs/special_functions.h"

#include "scheduler/engine/event_actions.h"
#include "scheduler/resources/review_ids.h"

namespace tarv {

using namespace res;

int specialButtonFor(std::string_view command) {
    if (command == kSpecialExitWindows)
        return IDC_SPECIAL_EXIT_WINDOWS;
    if (command == kSpecialRestartComputer)
        return IDC_SPECIAL_RESTART_COMPUTER;
    // This is also the fallback, so the result does not tell whether the text was a command;
    // isSpecialCommand does.
    return IDC_SPECIAL_RESTART_WINDOWS;
}

std::string_view specialCommandOf(int buttonId) {
    switch (buttonId) {
    case IDC_SPECIAL_RESTART_WINDOWS:
        return kSpecialRestartWindows;
    case IDC_SPECIAL_RESTART_COMPUTER:
        return kSpecialRestartComputer;
    case IDC_SPECIAL_EXIT_WINDOWS:
        return kSpecialExitWindows;
    default:
        return {};
    }
}

bool isSpecialCommand(std::string_view command) {
    return command == kSpecialRestartWindows || command == kSpecialRestartComputer ||
           command == kSpecialExitWindows;
}

} // namespace tarv
