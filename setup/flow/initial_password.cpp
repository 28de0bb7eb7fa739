/*
 * Stores a hash of the initial password in a private file and then lists that file in the
 * manifest. Each step returns its error at once, so a failed hash leaves an earlier file
 * untouched, and the manifest names the file only once it is written.
 */
#include "setup/flow/initial_password.h"

#include "platform/core/files.h"
#include "platform/core/password_hash.h"

namespace tarv::setup {

Status InitialPasswordStore::store(const std::string& password, Manifest& manifest) {
    if (password.empty())
        return {};
    if (m_dataDirectory.empty())
        return Error::withMessage("no data directory can be named (HOME is not set)");
    if (Status made = files::makePrivateDirectory(m_dataDirectory); !made)
        return made;
    Result<std::string> hashed = password::hash(password);
    if (!hashed)
        return hashed.error();
    std::string path = files::joinPath(m_dataDirectory, kInitialPasswordName);
    if (Status written =
            files::writeFileAtomically(path, password::encodeRecord(*hashed), files::kPrivateFileMode);
        !written)
        return written;
    return manifest.addFile(path);
}

} // namespace tarv::setup
