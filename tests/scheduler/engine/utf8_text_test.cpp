#include "scheduler/engine/utf8_text.h"

#include <gtest/gtest.h>

namespace tarv::test {

namespace {

TEST(Utf8Text, WellFormedTextStaysAndEveryStrayByteBecomesAReplacement) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\x7F", "\x7F"},
        {"\xC2\x80", "\xC2\x80"},                 // the first two-byte character
        {"\xC1\xBF", r + r},                      // overlong
        {"\xE0\x9F\xBF", r + r + r},              // overlong three-byte form
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},         // the last below the surrogates
        {"\xED\xA0\x80", r + r + r},              // a surrogate
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}, // U+10FFFF
        {"\xF4\x90\x80\x80", r + r + r + r},      // above it
        {"\xE9t\xE9", r + "t" + r},               // Latin-1 typed elsewhere
        {"\xC3", r},                              // cut short
        {"ok\xE2\x82", "ok" + r + r},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(validUtf8(text), expected) << text;
}

} // namespace

} // namespace tarv::test
