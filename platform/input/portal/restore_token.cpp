/*
 * Stores a token as one line of text and checks its form both when writing and when reading.
 * Reading answers every failure with an empty string, while replacing reports its failures as a
 * Status.
 */
#include "platform/input/portal/restore_token.h"

#include "platform/core/data_directory.h"
#include "platform/core/files.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace tarv::portal {

namespace {

// Portals hand out UUID-like texts; this is far above any of them.
constexpr std::size_t kLongestToken = 4096;

bool isTokenText(std::string_view text) {
    return !text.empty() && text.size() <= kLongestToken &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c != 0x7F; });
}

} // namespace

std::string restoreTokenPath() {
    return dataFilePath("remote-desktop.token");
}

std::string readRestoreToken(const std::string& path) {
    if (path.empty())
        return {};
    // One byte more than the longest token leaves room for the newline: 4096 characters and the
    // line end make 4097.
    auto text = files::readFile(path, kLongestToken + 1);
    if (!text)
        return {};
    std::string token = std::move(text.value());
    // Only one newline is taken off; a second one fails the check below and the file counts as
    // holding no token.
    if (!token.empty() && token.back() == '\n')
        token.pop_back();
    return isTokenText(token) ? token : std::string();
}

Status replaceRestoreToken(const std::string& path, std::string_view token) {
    if (path.empty())
        return Error::withMessage("the data directory cannot be named", ENOENT);
    if (token.empty()) {
        // A file that is already gone is the wanted result, so ENOENT counts as success.
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return Error::fromErrno(errno, "cannot remove " + path);
        return {};
    }
    if (!isTokenText(token))
        return Error::withMessage("the portal's restore token is not a token", EINVAL);
    if (Status made = files::makePrivateDirectory(files::directoryOf(path)); !made)
        return made;
    return files::writeFileAtomically(path, std::string(token) + "\n", files::kPrivateFileMode);
}

} // namespace tarv::portal
