/*
 * Makes and checks bcrypt hashes through crypt_r. hash draws a new setting for each call, while
 * matches reuses the stored hash as the setting and compares the two results. The record functions
 * only pack and unpack text; whether it looks like a hash is for isHash to say, by length and
 * prefix.
 */
#include "platform/core/password_hash.h"

#include <cerrno>
#include <crypt.h>
#include <cstring>

namespace tarv::password {

namespace {

constexpr std::string_view kPrefix = "$2b$";
constexpr std::size_t kHashLength = 60;

} // namespace

Result<std::string> hash(std::string_view password, int cost) {
    // crypt stops at the first NUL and bcrypt reads 72 bytes at most; both are below what
    // the callers accept, but say so rather than hash something else quietly.
    if (password.find('\0') != std::string_view::npos || password.size() > 72)
        return Error::withMessage("The password cannot be stored", EINVAL);
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // The null pointer lets the library draw the salt itself, so one password gives different
    // hashes each time. A cost of 10 makes the setting start with "$2b$10$".
    if (!crypt_gensalt_rn(kPrefix.data(), static_cast<unsigned long>(cost), nullptr, 0, setting,
                          sizeof setting))
        return Error::fromErrno(errno ? errno : EINVAL, "crypt_gensalt");
    crypt_data data{};
    std::string text(password);
    const char* hashed = crypt_r(text.c_str(), setting, &data);
    std::memset(data.input, 0, sizeof data.input);
    // On failure crypt_r may return a short string starting with "*" instead of null, hence the
    // check of the form.
    if (!hashed || !isHash(hashed))
        return Error::fromErrno(errno ? errno : EINVAL, "crypt");
    return std::string(hashed);
}

bool matches(std::string_view password, const std::string& storedHash) {
    if (!isHash(storedHash) || password.find('\0') != std::string_view::npos)
        return false;
    crypt_data data{};
    std::string text(password);
    // The stored hash carries its own cost and salt, so hashes made with another cost still
    // verify.
    const char* hashed = crypt_r(text.c_str(), storedHash.c_str(), &data);
    bool same = hashed && std::strlen(hashed) == storedHash.size() && CRYPT_OUTPUT_SIZE >= storedHash.size();
    // Compares every byte, so the time taken says nothing about where they differ.
    unsigned char difference = 0;
    if (same)
        for (std::size_t i = 0; i < storedHash.size(); ++i)
            difference |= static_cast<unsigned char>(hashed[i] ^ storedHash[i]);
    std::memset(data.input, 0, sizeof data.input);
    return same && difference == 0;
}

bool isHash(std::string_view text) {
    return text.size() == kHashLength && text.substr(0, kPrefix.size()) == kPrefix;
}

std::string encodeRecord(const std::string& storedHash) {
    // A 60-character hash gets four NULs; longer text is cut to 63 so that decodeRecord still
    // finds one.
    std::string record = storedHash.substr(0, kRecordSize - 1);
    record.resize(kRecordSize, '\0');
    return record;
}

std::optional<std::string> decodeRecord(std::string_view record) {
    if (record.size() != kRecordSize)
        return std::nullopt;
    auto end = record.find('\0');
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(record.substr(0, end));
}

} // namespace tarv::password
