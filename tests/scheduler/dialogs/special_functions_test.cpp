/*
 * Checks the mapping between special command texts and the buttons of the dialog, in both
 * directions. specialButtonFor picks the button for a command, specialCommandOf gives the text
 * back, and the second test sends each button through both to show that they agree.
 */
#include "scheduler/dialogs/special_functions.h"

#include "scheduler/resources/review_ids.h"

#include <gtest/gtest.h>

using namespace tarv::res;

namespace tarv::test {

namespace {

TEST(SpecialFunctions, TheOpeningCommandChoosesTheCheckedButton) {
    // The match is exact: other case, a trailing space or a newline falls back to Restart Windows,
    // as an empty or ordinary command does.
    const std::pair<const char*, int> cases[] = {
        {"", IDC_SPECIAL_RESTART_WINDOWS},
        {"xterm -e top", IDC_SPECIAL_RESTART_WINDOWS},
        {":Restart Windows", IDC_SPECIAL_RESTART_WINDOWS},
        {":Restart Computer", IDC_SPECIAL_RESTART_COMPUTER},
        {":Exit Windows", IDC_SPECIAL_EXIT_WINDOWS},
        {":exit windows", IDC_SPECIAL_RESTART_WINDOWS},
        {":Exit Windows ", IDC_SPECIAL_RESTART_WINDOWS},
        {":Restart Computer\n", IDC_SPECIAL_RESTART_WINDOWS},
    };
    for (const auto& [command, button] : cases)
        EXPECT_EQ(specialButtonFor(command), button) << command;
}

TEST(SpecialFunctions, EachButtonHasItsCommandText) {
    EXPECT_EQ(specialCommandOf(IDC_SPECIAL_RESTART_WINDOWS), ":Restart Windows");
    EXPECT_EQ(specialCommandOf(IDC_SPECIAL_RESTART_COMPUTER), ":Restart Computer");
    EXPECT_EQ(specialCommandOf(IDC_SPECIAL_EXIT_WINDOWS), ":Exit Windows");
    // An id that is none of the three buttons gives an empty text.
    EXPECT_EQ(specialCommandOf(240), "");
    for (int id : {IDC_SPECIAL_RESTART_WINDOWS, IDC_SPECIAL_RESTART_COMPUTER, IDC_SPECIAL_EXIT_WINDOWS}) {
        EXPECT_TRUE(isSpecialCommand(specialCommandOf(id)));
        EXPECT_EQ(specialButtonFor(specialCommandOf(id)), id);
    }
    EXPECT_FALSE(isSpecialCommand(":Restart"));
    EXPECT_FALSE(isSpecialCommand(""));
}

} // namespace

} // namespace tarv::test
