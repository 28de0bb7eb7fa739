/*
 * Checks salted bcrypt hashing and the fixed 64-byte record that carries the resulting text. A
 * password is hashed to 60 characters, later passwords are matched against that text, and the
 * record calls turn it into stored bytes and back.
 */
#include "platform/core/password_hash.h"

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

// The lowest cost bcrypt takes keeps the tests quick; the format is the same.
constexpr int kTestCost = 4;

TEST(PasswordHash, AHashMatchesOnlyItsOwnPassword) {
    Result<std::string> stored = password::hash("Secret", kTestCost);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(password::isHash(*stored));
    EXPECT_EQ(stored->size(), 60u);
    EXPECT_EQ(stored->find("Secret"), std::string::npos);
    EXPECT_TRUE(password::matches("Secret", *stored));
    for (const char* other : {"secret", "SECRET", "Secret ", "", "Secre"})
        EXPECT_FALSE(password::matches(other, *stored)) << other;
    // Salted: the same password never gives the same text twice.
    Result<std::string> again = password::hash("Secret", kTestCost);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *stored);
    // Stored text that is not a hash must not match even when it equals the password, so there is
    // no fallback to plain comparison.
    EXPECT_FALSE(password::matches("Secret", "Secret"));
}

TEST(PasswordHash, PasswordsBcryptWouldCutAreRefused) {
    // Bcrypt uses at most 72 bytes, so with 73 the last one would count for nothing.
    struct Case {
        std::size_t length;
        bool ok;
    } cases[] = {{63, true}, {72, true}, {73, false}};
    for (const Case& c : cases)
        EXPECT_EQ(password::hash(std::string(c.length, 'p'), kTestCost).ok(), c.ok) << c.length;
    // The explicit length keeps the inner NUL; read as a C string, this password would be just
    // "a".
    EXPECT_FALSE(password::hash(std::string("a\0b", 3), kTestCost));
}

TEST(PasswordHash, RecordsAreSixtyFourBytesWithANul) {
    std::string stored = *password::hash("x", kTestCost);
    std::string record = password::encodeRecord(stored);
    ASSERT_EQ(record.size(), 64u);
    EXPECT_EQ(password::decodeRecord(record), stored);
    // Decoding wants exactly 64 bytes with a NUL among them: 64 letters fail, while 63 letters and
    // a NUL pass although they are no bcrypt text.
    struct Case {
        std::string record;
        bool ok;
    } cases[] = {
        {std::string(63, '\0'), false}, {std::string(64, '\0'), true},       {std::string(65, '\0'), false},
        {std::string(64, 'a'), false},  {std::string(63, 'a') + '\0', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(password::decodeRecord(c.record).has_value(), c.ok) << c.record.size();
}

} // namespace
} // namespace tarv::test
