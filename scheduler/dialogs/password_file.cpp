/*
 * Loads the password's hash from disk and writes it back. LoadPassword asks the current file first
 * and turns to the initial file only when the current one is missing or unusable; both readers
 * answer with a FileRead, so a missing file stays silent while an unusable one ends up in the
 * notice. The current file may hold a hash record or the older scrambled record, which is hashed
 * in memory; the initial file is accepted as a hash record only. Loading writes nothing, so a hash
 * made from the old form reaches the disk through SavePassword.
 */
#include "scheduler/dialogs/password_file.h"

#include "platform/core/files.h"

#include <cerrno>

namespace tarv {

namespace {

// Larger files are not password files of ours; their first 64 bytes would mean nothing.
constexpr std::size_t kReadLimit = 4096;

enum class FileState { Missing, Unusable, Read };

// storedHash counts only in state Read, where it may still be empty. problem is set only for
// Unusable and has no final period, because LoadPassword appends the rest of the sentence.
struct FileRead {
    FileState state = FileState::Missing;
    std::string storedHash;
    std::string problem;
};

FileRead readFailure(const std::string& path, const Error& error) {
    // A file that does not exist yields the default FileRead, state Missing; any other error, such
    // as denied access, is worth telling the user.
    if (error.code == ENOENT)
        return {};
    return {FileState::Unusable,
            {},
            "The password file\n" + path + "\ncould not be read (" + error.message + ")"};
}

FileRead damaged(const std::string& path) {
    return {FileState::Unusable, {}, "The password file\n" + path + "\nis damaged"};
}

// A record that holds a hash; nothing for anything else.
std::optional<std::string> hashedRecord(std::string_view record) {
    std::optional<std::string> text = password::decodeRecord(record);
    if (text && password::isHash(*text))
        return text;
    return std::nullopt;
}

FileRead readPasswordFile(const PasswordSettings& settings) {
    const std::string path = settings.passwordPath();
    Result<std::string> bytes = files::readFile(path, kReadLimit);
    if (!bytes)
        return readFailure(path, bytes.error());
    // Bytes after the first record are ignored, but a shorter file cannot hold a whole one.
    if (bytes->size() < password::kRecordSize)
        return damaged(path);
    std::string_view record = std::string_view(*bytes).substr(0, password::kRecordSize);
    // The hash form is tried first and needs no key; only a record that fails this test is taken
    // for the scrambled form.
    if (std::optional<std::string> stored = hashedRecord(record))
        return {FileState::Read, *stored, {}};

    std::optional<std::string> text =
        password::decodeRecord(unscramblePasswordBuffer(record, settings.scrambleKey));
    if (!text)
        return damaged(path);
    // An empty password in the old form guards nothing, as it always did.
    if (text->empty())
        return {FileState::Read, {}, {}};
    // Password keeps hashes only, so the old plain text is hashed here. If that fails the file
    // counts as unusable, not as one with an empty password.
    Result<std::string> stored = password::hash(*text, settings.hashCost);
    if (!stored)
        return {FileState::Unusable,
                {},
                "The password in\n" + path + "\ncould not be taken over (" + stored.error().message + ")"};
    return {FileState::Read, *stored, {}};
}

FileRead readInitialPasswordFile(const PasswordSettings& settings) {
    const std::string path = settings.initialPasswordPath();
    Result<std::string> bytes = files::readFile(path, kReadLimit);
    if (!bytes)
        return readFailure(path, bytes.error());
    if (bytes->size() < password::kRecordSize)
        return damaged(path);
    std::optional<std::string> stored =
        hashedRecord(std::string_view(*bytes).substr(0, password::kRecordSize));
    if (!stored)
        return damaged(path);
    return {FileState::Read, *stored, {}};
}

// Call this after the initial file has been tried, since the wording depends on the password that
// is finally in force.
std::string consequence(const Password& password) {
    return password.isSet() ? " and was not used: the password chosen at installation applies."
                            : " and was not used: deleting and editing are not guarded by a password.";
}

} // namespace

std::string PasswordSettings::passwordPath() const {
    return files::joinPath(directory, kPasswordFileName);
}

std::string PasswordSettings::initialPasswordPath() const {
    return files::joinPath(directory, kInitialPasswordFileName);
}

bool Password::matches(std::string_view typed) const {
    return isSet() && password::matches(typed, m_hash);
}

Status Password::change(std::string_view text, int hashCost) {
    if (text.empty())
        return Error::withMessage("An empty password cannot be set", EINVAL);
    // The new hash is made in a local first, so a failure leaves the previous password in force.
    Result<std::string> stored = password::hash(text, hashCost);
    if (!stored)
        return stored.error();
    m_hash = std::move(*stored);
    return {};
}

Password Password::fromHash(std::string storedHash) {
    Password password;
    // Text that is not a hash is dropped and leaves the password unset.
    if (password::isHash(storedHash))
        password.m_hash = std::move(storedHash);
    return password;
}

PasswordLoad LoadPassword(const PasswordSettings& settings) {
    PasswordLoad load;
    FileRead current = readPasswordFile(settings);
    // Read with an empty hash also ends the search: the password stays unset and the initial file
    // is not consulted.
    if (current.state == FileState::Read) {
        load.password = Password::fromHash(current.storedHash);
        return load;
    }
    FileRead initial = readInitialPasswordFile(settings);
    if (initial.state == FileState::Read)
        load.password = Password::fromHash(initial.storedHash);
    if (current.state == FileState::Unusable)
        load.notice = current.problem + consequence(load.password);
    if (initial.state == FileState::Unusable) {
        if (!load.notice.empty())
            load.notice += "\n\n";
        load.notice += initial.problem + " and was not used.";
    }
    return load;
}

Status SavePassword(const Password& password, const PasswordSettings& settings) {
    // Without this check an unset password would replace the file's record with one of an empty
    // text.
    if (!password.isSet())
        return Error::withMessage("There is no password to save", EINVAL);
    return files::writeFileAtomically(settings.passwordPath(), password::encodeRecord(password.storedHash()),
                                      files::kPrivateFileMode);
}

std::string scramblePasswordBuffer(std::string_view buffer, std::uint8_t key) {
    std::string scrambled(buffer);
    // The cast keeps the low eight bits, so the subtraction may wrap. With key 0xA7, 'A' (65) at
    // index 0 gives 65 - 167 = -102, stored as 154; unscrambling gives 154 + 167 = 321, which is
    // 65 again.
    for (std::size_t i = 0; i < scrambled.size(); ++i)
        scrambled[i] = static_cast<char>(static_cast<unsigned char>(scrambled[i]) - (i + key));
    return scrambled;
}

std::string unscramblePasswordBuffer(std::string_view buffer, std::uint8_t key) {
    std::string plain(buffer);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) + (i + key));
    return plain;
}

} // namespace tarv
