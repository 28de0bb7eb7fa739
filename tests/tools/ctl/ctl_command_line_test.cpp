/*
 * Checks how a list of command-line words becomes a ctl::Command or an error. The tests go through
 * parse(), which hands the words over without a program name. One test reads a full add, one runs
 * a table of accepted lines and one a table of refused lines, whose messages are compared word for
 * word. The tests create no file, so a path such as /tmp/pw is only expected back as text.
 */
#include "tools/ctl/ctl_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarv::test {

namespace {

using ctl::Action;

// The vector is taken by value so that a braced list can be written at the call. Its views point
// at string literals, which outlive the returned Result.
Result<ctl::Command> parse(std::vector<std::string_view> arguments) {
    return ctl::parseCommandLine(arguments);
}

TEST(CtlCommandLine, AFullAddIsReadIntoItsRequest) {
    // The line uses both spellings of an option's value, the next word and the part after an
    // equals sign. The empty word after --description has to count as a value, or the parse would
    // fail with a missing one.
    Result<ctl::Command> command = parse(
        {"add", "Nightly backup", "--command", "backup --all", "--start=2027-01-05 21:30", "--frequency",
         "WEEKDAYS", "--macro", "Log in", "--description", "", "--warning", "--disabled", "--catch-up"});
    // ASSERT ends the test on a failed parse, because the lines after it read through command,
    // which then holds no value.
    ASSERT_TRUE(command.ok()) << command.error().message;
    EXPECT_EQ(command->action, Action::Add);
    const AddRequest& add = command->add;
    EXPECT_EQ(add.title, "Nightly backup");
    EXPECT_EQ(add.command, "backup --all");
    EXPECT_EQ(add.start, "2027-01-05 21:30");
    // The frequency is accepted in upper case and kept as typed, not turned into the spelling that
    // the error message lists.
    EXPECT_EQ(add.frequency, "WEEKDAYS");
    EXPECT_EQ(add.macro, "Log in");
    EXPECT_TRUE(add.warning && add.disabled && add.catchUp);
}

TEST(CtlCommandLine, EachCommandTakesItsOwn) {
    // Every row states title, json and count, so a command that takes none of them shows their
    // defaults: empty, false and 1.
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        std::string title;
        bool json;
        std::uint32_t count;
    };
    // --count is tried at both ends of its range, 1 and 10000, and on either side of the title. A
    // bare -- ends the options, so the --json after it becomes the title and json stays false.
    // --help wins over an add that lacks --command and --start, and the title x given before it is
    // dropped.
    const Case cases[] = {
        {{"list"}, Action::List, "", false, 1},
        {{"list", "--json"}, Action::List, "", true, 1},
        {{"show", "Backup", "--json"}, Action::Show, "Backup", true, 1},
        {{"remove", "Backup"}, Action::Remove, "Backup", false, 1},
        {{"enable", "Backup"}, Action::Enable, "Backup", false, 1},
        {{"disable", "Backup"}, Action::Disable, "Backup", false, 1},
        {{"run", "Backup"}, Action::Run, "Backup", false, 1},
        {{"next", "Backup"}, Action::Next, "Backup", false, 1},
        {{"next", "Backup", "--count", "1"}, Action::Next, "Backup", false, 1},
        {{"next", "--count=10000", "Backup"}, Action::Next, "Backup", false, 10000},
        {{"show", "--", "--json"}, Action::Show, "--json", false, 1},
        {{"--help"}, Action::Help, "", false, 1},
        {{"add", "x", "--help"}, Action::Help, "", false, 1},
        {{"--version"}, Action::Version, "", false, 1},
    };
    for (const Case& c : cases) {
        Result<ctl::Command> command = parse(c.arguments);
        // front() needs at least one word, which each row has. Rows with the same first word, such
        // as the three for next, print the same label, so the values tell them apart.
        ASSERT_TRUE(command.ok()) << c.arguments.front() << ": " << command.error().message;
        EXPECT_EQ(command->action, c.action) << c.arguments.front();
        EXPECT_EQ(command->title, c.title) << c.arguments.front();
        EXPECT_EQ(command->json, c.json) << c.arguments.front();
        EXPECT_EQ(command->count, c.count) << c.arguments.front();
    }
    // The command carries the path of the password file, not a password; --password itself is
    // refused in the table of mistakes.
    Result<ctl::Command> removal = parse({"remove", "Backup", "--password-file", "/tmp/pw"});
    ASSERT_TRUE(removal.ok());
    EXPECT_EQ(removal->passwordFile, "/tmp/pw");
    // The words after history are passed on in order and unjudged, so even the unknown --whatever
    // is no error at this stage. parseHistoryArguments takes such a vector and does the checking.
    Result<ctl::Command> history = parse({"history", "Backup", "--failed", "--whatever"});
    ASSERT_TRUE(history.ok());
    EXPECT_EQ(history->action, Action::History);
    EXPECT_EQ(history->historyArguments, (std::vector<std::string>{"Backup", "--failed", "--whatever"}));
}

// Each case is a good command line with one thing wrong.
TEST(CtlCommandLine, EachMistakeAloneIsAUsageError) {
    struct Case {
        std::vector<std::string_view> arguments;
        const char* message;
    };
    // The three bad dates lack the time, shorten the year and add a trailing blank, so the whole
    // text has to fit the pattern. 0 and 10001 lie just outside the range of --count, and 2x shows
    // that characters after the digits are not ignored. The -1 is taken as the value of --count,
    // not as an option, and so gets the range message. Options belong to a command: --json is good
    // for list but refused by add and run.
    const Case cases[] = {
        {{}, "no command given"},
        {{"ad"}, "unknown command \"ad\""},
        {{"add", "--command", "c", "--start", "2027-01-05 21:30"}, "add needs the event's TITLE"},
        {{"add", "T", "--start", "2027-01-05 21:30"}, "add needs --command"},
        {{"add", "T", "--command", "c"}, "add needs --start"},
        {{"add", "T", "--command", "c", "--start"}, "--start needs a value"},
        {{"add", "T", "--command", "c", "--start", "2027-01-05"},
         "--start must be \"YYYY-MM-DD HH:MM\", not \"2027-01-05\""},
        {{"add", "T", "--command", "c", "--start", "27-01-05 21:30"},
         "--start must be \"YYYY-MM-DD HH:MM\", not \"27-01-05 21:30\""},
        {{"add", "T", "--command", "c", "--start", "2027-01-05 21:30 "},
         "--start must be \"YYYY-MM-DD HH:MM\", not \"2027-01-05 21:30 \""},
        {{"add", "T", "--command", "c", "--start", "2027-01-05 21:30", "--frequency", "Fortnightly"},
         "--frequency must be one of Once, Hourly, Daily, Weekdays, Weekends, Weekly, Bi-Weekly, Monthly, "
         "Yearly, "
         "not \"Fortnightly\""},
        {{"add", "T", "--command", "c", "--start", "2027-01-05 21:30", "--command", "d"},
         "--command is given twice"},
        {{"add", "T", "--command", "c", "--start", "2027-01-05 21:30", "--warning=yes"},
         "--warning takes no value"},
        {{"add", "T", "--command", "c", "--start", "2027-01-05 21:30", "--json"}, "add has no option --json"},
        {{"add", "T", "U", "--command", "c", "--start", "2027-01-05 21:30"}, "unexpected argument \"U\""},
        {{"list", "Backup"}, "unexpected argument \"Backup\""},
        {{"list", "--count", "2"}, "list has no option --count"},
        {{"show"}, "show needs the event's TITLE"},
        {{"show", "Backup", "--password-file", "f"}, "show has no option --password-file"},
        {{"remove", "Backup", "--password", "secret"}, "remove has no option --password"},
        {{"remove", "Backup", "--password-file"}, "--password-file needs a value"},
        {{"enable"}, "enable needs the event's TITLE"},
        {{"disable", "A", "B"}, "unexpected argument \"B\""},
        {{"run", "Backup", "--json"}, "run has no option --json"},
        {{"next", "Backup", "--count", "0"}, "--count must be a number from 1 to 10000"},
        {{"next", "Backup", "--count", "10001"}, "--count must be a number from 1 to 10000"},
        {{"next", "Backup", "--count", "2x"}, "--count must be a number from 1 to 10000"},
        {{"next", "Backup", "--count", "-1"}, "--count must be a number from 1 to 10000"},
    };
    for (const Case& c : cases) {
        Result<ctl::Command> command = parse(c.arguments);
        // The whole line is joined for the failure text: many rows share their first word, and the
        // first row is empty, so front() could not be used here.
        std::string shown;
        for (std::string_view argument : c.arguments)
            shown += std::string(argument) + " ";
        ASSERT_FALSE(command.ok()) << shown;
        EXPECT_EQ(command.error().message, c.message) << shown;
    }
}

} // namespace

} // namespace tarv::test
