// The remote desktop portal's restore token, kept for the owner alone in the data directory: it
// brings the user's consent back, so it is as private as a password.
#pragma once

#include "platform/core/result.h"

#include <string>
#include <string_view>

namespace tarv::portal {

// "remote-desktop.token" in the data directory; empty when that cannot be named.
std::string restoreTokenPath();

// The token at path; empty when there is none or the file holds no token (a file larger
// than a token can be, or one with control characters, is no token).
std::string readRestoreToken(const std::string& path);
// Puts token in place of the old one (mode 0600, atomically, the data directory made as
// needed); an empty token removes the file, as a spent one must not be offered again.
Status replaceRestoreToken(const std::string& path, std::string_view token);

} // namespace tarv::portal
