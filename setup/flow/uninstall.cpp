/*
 * Reads and parses the manifest in the destination, deletes that file, takes the destination off
 * the installation list, and only then has removeInstalled delete what the manifest named. A
 * manifest that cannot be read, parsed or unlinked ends the run with 1 before anything is removed.
 * From there on, nothing stops the run: each outcome is printed, and failures show in the exit
 * status at the end.
 */
#include "setup/flow/uninstall.h"

#include "platform/core/files.h"
#include "setup/flow/manifest.h"

#include <cerrno>
#include <unistd.h>

namespace tarv::setup {

int uninstall(const std::string& destination, const std::vector<std::string>& otherPlaces, std::ostream& out,
              std::ostream& err, const std::string& installationList) {
    std::string path = files::joinPath(destination, kManifestName);
    Result<std::string> text = files::readFile(path);
    if (!text) {
        err << "setup: " << destination << " holds no installation of this setup (" << text.error().message
            << ")\n";
        return 1;
    }
    // Parsed in full before the unlink below: from then on this copy is the only record of what
    // was installed.
    Result<Manifest> manifest = Manifest::parse(*text);
    if (!manifest) {
        err << "setup: " << path << ": " << manifest.error().message << "\n";
        return 1;
    }
    // The manifest goes first, so that the destination it lies in can go too.
    if (::unlink(path.c_str()) != 0) {
        err << "setup: " << Error::fromErrno(errno, path).message << "\n";
        return 1;
    }
    // Off the list at once: whatever is kept below, this destination holds no installation now.
    if (!installationList.empty()) {
        if (Status forgotten = forgetInstallation(installationList, destination); !forgotten)
            err << "setup: " << forgotten.error().message << "\n";
    }
    UninstallReport report = removeInstalled(*manifest, {destination, otherPlaces});
    for (const std::string& removed : report.removed)
        out << "removed " << removed << "\n";
    for (const std::string& kept : report.kept)
        out << "kept (changed or not empty since setup) " << kept << "\n";
    for (const std::string& failed : report.failed)
        err << "setup: cannot remove " << failed << "\n";
    for (const std::string& refused : report.refused)
        err << "setup: not removed, it lies outside the places setup installs into: " << refused << "\n";
    // Kept files do not count against the run, nor does a list that could not be updated: two
    // removed and one kept give 0, one refused gives 1.
    return report.failed.empty() && report.refused.empty() ? 0 : 1;
}

} // namespace tarv::setup
