#include "platform/core/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tarv::test {

namespace {

// Only A to Z fold: the neighbours of both ends, bit-0x20 look-alikes and UTF-8 letters stay apart.
TEST(Ascii, OnlyTheLettersAToZCompareWithoutCase) {
    struct Case {
        std::string_view a;
        std::string_view b;
        bool equal;
    } cases[] = {
        {"", "", true},           {"CreateGroup", "creategroup", true},
        {"AZ", "az", true},       {"@[", "`{", false},
        {"_", "\x7f", false},     {"\xc3\x89", "\xc3\xa9", false},
        {"Daily", "Dail", false}, {"Dail", "Daily", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal);
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal);
    }
    static_assert(asciiLower('A') == 'a' && asciiLower('Z') == 'z' && asciiLower('@') == '@' &&
                  asciiLower('[') == '[' && asciiLower('a') == 'a');
}

} // namespace

} // namespace tarv::test
