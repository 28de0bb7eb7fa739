// The password that guards deleting events and deleting or editing macros. It is held as a
// salted hash, read at start from "tarvex.ud2" (or, while that file does not exist, from the
// installation's "tarvex.ud1") and written back whenever it changes.
#pragma once

#include "platform/core/password_hash.h"
#include "platform/core/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr std::string_view kPasswordFileName = "tarvex.ud2";
inline constexpr std::string_view kInitialPasswordFileName = "tarvex.ud1";
// The old file holds the password's characters and a NUL in 64 bytes.
inline constexpr std::size_t kPasswordMaxLength = 63;
// Bytes of the older scrambled form are stored as (byte - (i + key)) mod 256.
inline constexpr std::uint8_t kDefaultScrambleKey = 0xA7;

struct PasswordSettings {
    // The data directory.
    std::string directory;
    // $TARVEX_PASSWORD_KEY, read by the program's main; only files in the scrambled form need it.
    std::uint8_t scrambleKey = kDefaultScrambleKey;
    int hashCost = password::kDefaultCost;

    std::string passwordPath() const;
    std::string initialPasswordPath() const;
};

class Password {
  public:
    // Empty: nothing is guarded.
    bool isSet() const { return !m_hash.empty(); }
    // Case-sensitive; always false when no password is set.
    bool matches(std::string_view typed) const;
    // Replaces the password with a new hash of text (which must not be empty).
    Status change(std::string_view text, int hashCost);

    const std::string& storedHash() const { return m_hash; }
    static Password fromHash(std::string storedHash);

  private:
    std::string m_hash;
};

// The program's one password and where it is kept.
struct PasswordKeeper {
    Password password;
    PasswordSettings settings;
};

struct PasswordLoad {
    Password password;
    // A sentence for the user when a password file was there but could not be used; it then
    // counted as missing. Empty otherwise.
    std::string notice;
};

// LoadPassword: "tarvex.ud2", or the initial password while that file is missing or unusable.
PasswordLoad LoadPassword(const PasswordSettings& settings);
// SavePassword: the hash in the 64-byte record, replacing "tarvex.ud2" at mode 0600.
Status SavePassword(const Password& password, const PasswordSettings& settings);

// The older 64-byte form, for reading it and for tests that make one.
std::string scramblePasswordBuffer(std::string_view buffer, std::uint8_t key);
std::string unscramblePasswordBuffer(std::string_view buffer, std::uint8_t key);

} // namespace tarv
