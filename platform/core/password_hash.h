// Salted password hashes (bcrypt "$2b$", 60 characters) and the 64-byte record that holds
// one. The scheduler's password file and the installer's initial password both use them, so
// a password is never stored in the clear.
#pragma once

#include "platform/core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarv::password {

inline constexpr std::size_t kRecordSize = 64;
// Work factor of new hashes: about 60 ms on a desktop, so a guess costs as much.
inline constexpr int kDefaultCost = 10;

// A new salted hash of the password.
Result<std::string> hash(std::string_view password, int cost = kDefaultCost);
// True when the password gives the stored hash; false for anything that is not a hash.
bool matches(std::string_view password, const std::string& storedHash);
// True when the text has the form of a hash made by hash().
bool isHash(std::string_view text);

// The hash followed by NULs up to 64 bytes.
std::string encodeRecord(const std::string& storedHash);
// The text before the first NUL of a 64-byte record; nothing when the record has another
// size or no NUL.
std::optional<std::string> decodeRecord(std::string_view record);

} // namespace tarv::password
