#include "recorder/dde/dde_script.h"
#include "recorder/dde/paste_command.h"

#include <gtest/gtest.h>

// Beside the type, where the test framework looks for it.
namespace tarv::rec {
void PrintTo(const DdeCommand& c, std::ostream* out) {
    *out << static_cast<int>(c.keyword) << "(" << c.service << "|" << c.topic << "|" << c.item << ")";
}
} // namespace tarv::rec

namespace tarv::test {

using namespace tarv::rec;

namespace {

using K = DdeKeyword;

DdeCommand cmd(K keyword, std::string service = {}, std::string topic = {}, std::string item = {}) {
    return DdeCommand{keyword, std::move(service), std::move(topic), std::move(item)};
}

TEST(DdeScriptScan, KeywordsArgumentsAndParseErrors) {
    struct Case {
        const char* text;
        std::vector<DdeCommand> commands;
        bool parseError;
    } cases[] = {
        {"_dde\r\n_ddeRequest S T I\r\n_ddeDebug", {cmd(K::Request, "S", "T", "I"), cmd(K::Debug)}, false},
        // The scan looks for "_dde" exactly; the rest of a keyword may be in any case.
        {"_DDEREQUEST S T I _DDEDEBUG", {}, false},
        {"_ddeREQUEST S T I _ddedebug", {cmd(K::Request, "S", "T", "I"), cmd(K::Debug)}, false},
        {"_ddeRequest\tS \t T\t\tI", {cmd(K::Request, "S", "T", "I")}, false},
        // Ending right after the topic, or right after the keyword, is a parse error; what ran
        // before stays.
        {"_ddeDebug _ddeRequest S T", {cmd(K::Debug)}, true},
        {"_ddeRequest", {}, true},
        {"_ddePoke S T _ddeDebug", {cmd(K::Poke, "S", "T", "_ddeDebug")}, false},
        // An item missing after a blank is empty.
        {"_ddeExecute S T \r\n", {cmd(K::Execute, "S", "T", "")}, false},
        // A line break does not part arguments: the next blank may lie lines further on.
        {"_ddeRequest S\nT I", {}, true},
        {"_ddeRequest S\nT I J", {cmd(K::Request, "S", "I", "J")}, false},
        {"x_ddeClipboardy_ddePaste", {cmd(K::Clipboard), cmd(K::Paste)}, false},
        // The report toggle and the bare prefix let the later keywords try where they stopped;
        // so the prefix takes the "_dde" of a debug written straight after a report.
        {"_ddeReport_ddePaste", {cmd(K::Report), cmd(K::Paste)}, false},
        {"_ddeReport_ddeDebug", {cmd(K::Report)}, false},
        {"_ddeReport _ddeReport", {cmd(K::Report), cmd(K::Report)}, false},
        {"_dde_ddeDebug", {cmd(K::Debug)}, false},
        {"_ddeRequest Service10 T I _ddeRequest S T I",
         {cmd(K::Request, "Service10", "T", "I"), cmd(K::Request, "S", "T", "I")},
         false},
    };
    for (const Case& c : cases) {
        const DdeScript script = scanDdeScript(c.text);
        EXPECT_EQ(script.commands, c.commands) << c.text;
        EXPECT_EQ(script.parseError, c.parseError) << c.text;
    }
}

TEST(DdeScriptScan, ArgumentsLongerThanTheirBufferAreCut) {
    const std::string e = "\xc3\xa9";
    struct Case {
        std::string service;
        std::string kept;
    } cases[] = {
        {std::string(127, 'a'), std::string(127, 'a')},
        {std::string(128, 'a'), std::string(127, 'a')},
        {std::string(400, 'a'), std::string(127, 'a')},
        // A character is not split: it goes whole when it would cross the bound.
        {std::string(125, 'a') + e + "b", std::string(125, 'a') + e},
        {std::string(126, 'a') + e, std::string(126, 'a')},
    };
    for (const Case& c : cases) {
        const DdeScript script =
            scanDdeScript("_ddeRequest " + c.service + " " + c.service + " " + c.service);
        ASSERT_EQ(script.commands.size(), 1u);
        EXPECT_EQ(script.commands[0], cmd(K::Request, c.kept, c.kept, c.kept)) << c.service.size();
    }
}

TEST(DdeScriptScan, CutsKeepWholeCharactersOrFallAtTheBoundInBytesThatAreNotUtf8) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string kept;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"ab\xe2\x82\xac", 3, "ab"},
        {"ab\xe2\x82\xac", 5, "ab\xe2\x82\xac"},
        {"ab\xe2\x82\xac", 4, "ab"},
        {"abc\x80\x80", 4, "abc\x80"},
        {"\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutText(c.text, c.limit), c.kept) << c.text << " / " << c.limit;
}

TEST(DdePasteItem, TheTextIsReadAsTheUserSeesIt) {
    struct Case {
        std::string text;
        bool paste;
    } cases[] = {
        {"&Paste\tCtrl+V", true},
        {"Paste", true},
        {"PASTE", true},
        {"Pa&ste", true},
        {"&Paste  \t", true},
        {"Paste\xc3\xa9", true},
        {"Paste Special", false},
        {"Paste...", false},
        {"Past", false},
        {"", false},
        {"\tPaste", false},
        // Only the first 63 bytes are read.
        {"Paste" + std::string(58, ' ') + "x", true},
        {"Paste" + std::string(57, ' ') + "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPasteItemText(c.text), c.paste) << c.text;
}

} // namespace
} // namespace tarv::test
