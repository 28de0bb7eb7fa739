/*
 * Pins the text that ctl prints for events, as JSON and as plain lines. The tests build
 * EventSummary values, mostly from sample(), and compare the returned strings whole or by a
 * fragment.
 */
#include "tools/ctl/ctl_output.h"

#include <gtest/gtest.h>

namespace tarv::test {

namespace {

// Quotes, backslashes, a newline, a control byte and a UTF-8 letter are spread over the fields, so
// one event shows that each of them is escaped.
EventSummary sample() {
    EventSummary event;
    event.title = "Say \"hi\"";
    event.command = "printf 'a\\tb\\n'\n";
    event.macro = "M\x01";
    event.frequency = "Weekly";
    event.start = "2027-01-05T21:30:00";
    event.nextRun = "2027-01-12T21:30:00";
    event.warning = true;
    event.description = "caf\xC3\xA9";
    return event;
}

TEST(CtlOutput, JsonEscapesWhatJsonMustAndKeepsUtf8) {
    // The row with the zero byte passes its length, 5, because a plain literal would end after
    // "nul". The lone byte E9 is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD, while the
    // pair C3 A9 passes unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"tab\there", "\"tab\\there\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1f", "\"\\u001f\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"caf\xE9", "\"caf\xEF\xBF\xBD\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(ctl::jsonString(text), json) << text;
}

TEST(CtlOutput, AnEventHasTheKeysOfListAndNullForNever) {
    EventSummary event = sample();
    EXPECT_EQ(
        ctl::eventJson(event, ctl::Description::Left),
        "{\"title\": \"Say \\\"hi\\\"\", \"command\": \"printf 'a\\\\tb\\\\n'\\n\", \"macro\": \"M\\u0001\", "
        "\"frequency\": \"Weekly\", \"start\": \"2027-01-05T21:30:00\", \"next_run\": "
        "\"2027-01-12T21:30:00\", "
        "\"disabled\": false, \"warning\": true, \"catch_up\": false}");
    // An empty nextRun is written as null, not as an empty string.
    event.nextRun.clear();
    event.disabled = true;
    const std::string shown = ctl::eventJson(event, ctl::Description::Included);
    EXPECT_NE(shown.find("\"next_run\": null, \"disabled\": true"), std::string::npos) << shown;
    EXPECT_NE(shown.find(", \"description\": \"caf\xC3\xA9\"}"), std::string::npos) << shown;
    EXPECT_EQ(ctl::eventsJson({}), "[]\n");
    EXPECT_EQ(ctl::eventsJson({sample(), sample()}),
              "[\n  " + ctl::eventJson(sample(), ctl::Description::Left) + ",\n  " +
                  ctl::eventJson(sample(), ctl::Description::Left) + "\n]\n");
}

TEST(CtlOutput, TheListAsTextHasOneLinePerEvent) {
    EventSummary never = sample();
    never.title = "Old";
    never.nextRun.clear();
    never.disabled = true;
    never.catchUp = true;
    never.frequency = "Once";
    // Set flags are packed to the left in a field three wide: the first event gives "w" and two
    // blanks, the second "dwc", and both titles start in the same column.
    EXPECT_EQ(ctl::eventsText({sample(), never}), "2027-01-12 21:30  Weekly     w    Say \"hi\"\n"
                                                  "never             Once       dwc  Old\n");
}

} // namespace

} // namespace tarv::test
