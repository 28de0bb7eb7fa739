/*
 * Records created directories and files as lines of text, and removes an installation by that
 * record. Entries keep the order in which they were added through serialise and parse, because
 * removeInstalled deletes the files first and then walks the directories backwards, children
 * before parents. The digest taken when a file is added is compared again before it is deleted. A
 * separate list holds one escaped destination per line, and a listed destination counts as an
 * installation only while its manifest is found there.
 */
#include "setup/flow/manifest.h"

#include "platform/core/files.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv::setup {

namespace {

// The newline is part of the match, so a first line ending in "10" is not taken for version 1.
constexpr std::string_view kHeader = "tarvex-setup-manifest 1\n";

// Paths are kept one a line; the two bytes that could break a line are escaped.
std::string escape(std::string_view path) {
    // The percent sign is escaped too, so a name that really contains "%0A" survives: "a%0Ab" is
    // stored as "a%250Ab" and unescape turns it back.
    std::string text;
    for (char c : path) {
        if (c == '%')
            text += "%25";
        else if (c == '\n')
            text += "%0A";
        else
            text += c;
    }
    return text;
}

std::string unescape(std::string_view text) {
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Near the end substr yields fewer than three characters and matches nothing, so a lone
        // "%" stays as it is, like any other unknown sequence.
        if (text[i] == '%' && text.substr(i, 3) == "%25") {
            path += '%';
            i += 2;
        } else if (text[i] == '%' && text.substr(i, 3) == "%0A") {
            path += '\n';
            i += 2;
        } else {
            path += text[i];
        }
    }
    return path;
}

// Makes two spellings of one directory comparable. A path that does not resolve, such as a deleted
// destination, is compared by its text.
std::string resolvedOrAsGiven(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string text(real);
    std::free(real);
    return text;
}

bool holdsInstallation(const std::string& destination) {
    struct stat info {};
    return ::lstat(files::joinPath(destination, kManifestName).c_str(), &info) == 0;
}

std::vector<std::string> readInstallations(const std::string& listPath) {
    std::vector<std::string> destinations;
    // A list that cannot be read counts as empty, which is also the state before the first
    // installation.
    Result<std::string> text = files::readFile(listPath);
    if (!text)
        return destinations;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty())
            destinations.push_back(unescape(line));
    }
    return destinations;
}

Status writeInstallations(const std::string& listPath, const std::vector<std::string>& destinations) {
    if (Status directory = files::makePrivateDirectory(files::directoryOf(listPath)); !directory)
        return directory;
    std::string text;
    for (const std::string& destination : destinations)
        text += escape(destination) + "\n";
    // The whole list is replaced at once, so a failed write does not leave half a list.
    return files::writeFileAtomically(listPath, text);
}

} // namespace

std::optional<std::string> otherInstallation(const std::string& listPath, const std::string& destination) {
    const std::string ours = resolvedOrAsGiven(destination);
    for (const std::string& listed : readInstallations(listPath)) {
        // A listed destination whose manifest is gone does not block a new one. The path is
        // returned as it was listed, not resolved.
        if (resolvedOrAsGiven(listed) != ours && holdsInstallation(listed))
            return listed;
    }
    return std::nullopt;
}

Status recordInstallation(const std::string& listPath, const std::string& destination) {
    const std::string ours = resolvedOrAsGiven(destination);
    std::vector<std::string> kept;
    for (const std::string& listed : readInstallations(listPath)) {
        // Drops our own destination as well, whatever its spelling, so the push below leaves it
        // listed once. With A and B listed and B's manifest gone, recording C gives A, C and
        // recording A gives just A.
        if (resolvedOrAsGiven(listed) != ours && holdsInstallation(listed))
            kept.push_back(listed);
    }
    kept.push_back(destination);
    return writeInstallations(listPath, kept);
}

Status forgetInstallation(const std::string& listPath, const std::string& destination) {
    const std::string ours = resolvedOrAsGiven(destination);
    std::vector<std::string> destinations = readInstallations(listPath);
    auto gone = std::remove_if(destinations.begin(), destinations.end(),
                               [&](const std::string& listed) { return resolvedOrAsGiven(listed) == ours; });
    // Nothing matched, so the list is left unwritten and neither it nor its directory is created
    // for nothing.
    if (gone == destinations.end())
        return {};
    destinations.erase(gone, destinations.end());
    return writeInstallations(listPath, destinations);
}

Result<std::uint64_t> fileDigest(const std::string& path) {
    Result<files::FileDescriptor> fd = files::openForReading(path);
    if (!fd)
        return fd.error();
    // The FNV-1a starting value, and so the digest of an empty file.
    std::uint64_t digest = 14695981039346656037ull;
    char buffer[65536];
    for (;;) {
        Result<std::size_t> got = files::readSome(fd->get(), buffer, sizeof buffer);
        if (!got)
            return Error::fromErrno(got.error().code, path);
        if (*got == 0)
            return digest;
        for (std::size_t i = 0; i < *got; ++i) {
            // Without the cast a byte of 0x80 or more could be sign-extended and flip the upper 56
            // bits, giving digests that differ between platforms.
            digest ^= static_cast<unsigned char>(buffer[i]);
            // Unsigned arithmetic wraps modulo 2^64, as the algorithm expects.
            digest *= 1099511628211ull;
        }
    }
}

void Manifest::addDirectory(std::string path) {
    m_entries.push_back({ManifestEntry::Kind::Directory, std::move(path), 0});
}

Status Manifest::addFile(const std::string& path) {
    // Taken first, so a file that cannot be read leaves the entries unchanged.
    Result<std::uint64_t> digest = fileDigest(path);
    if (!digest)
        return digest.error();
    auto known = std::find_if(m_entries.begin(), m_entries.end(), [&](const ManifestEntry& entry) {
        return entry.kind == ManifestEntry::Kind::File && entry.path == path;
    });
    if (known != m_entries.end()) {
        // The entry keeps its position and only the digest changes.
        known->digest = *digest;
        return {};
    }
    m_entries.push_back({ManifestEntry::Kind::File, path, *digest});
    return {};
}

void Manifest::keepEarlier(const Manifest& earlier) {
    std::vector<ManifestEntry> merged;
    auto sameAs = [](const ManifestEntry& entry) {
        return [&entry](const ManifestEntry& other) {
            return other.kind == entry.kind && other.path == entry.path;
        };
    };
    for (const ManifestEntry& entry : earlier.m_entries) {
        // Earlier entries go first because directories are removed in reverse: those made by the
        // earlier installation then go last. With dir /a, file /a/x and file /a/old from before
        // and file /a/x now, the result is dir /a, file /a/old, file /a/x with the new digest.
        if (std::none_of(m_entries.begin(), m_entries.end(), sameAs(entry)))
            merged.push_back(entry);
    }
    for (const ManifestEntry& entry : m_entries)
        merged.push_back(entry);
    m_entries = std::move(merged);
}

std::string Manifest::serialise() const {
    std::string text(kHeader);
    for (const ManifestEntry& entry : m_entries) {
        if (entry.kind == ManifestEntry::Kind::Directory) {
            text += "dir " + escape(entry.path) + "\n";
            continue;
        }
        // Sixteen hexadecimal digits and the terminating zero. The zero padding keeps the width
        // fixed, and parse cuts the line by position.
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016" PRIx64, entry.digest);
        text += "file " + std::string(digest) + " " + escape(entry.path) + "\n";
    }
    return text;
}

Result<Manifest> Manifest::parse(std::string_view text) {
    if (!text.starts_with(kHeader))
        return Error::withMessage("not a manifest of this installer");
    text.remove_prefix(kHeader.size());
    Manifest manifest;
    int lineNumber = 1;
    while (!text.empty()) {
        ++lineNumber;
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with("dir ")) {
            manifest.addDirectory(unescape(line.substr(4)));
        } else if (line.starts_with("file ") && line.size() > 22 && line[21] == ' ') {
            std::string digest(line.substr(5, 16));
            char* rest = nullptr;
            errno = 0;
            std::uint64_t value = std::strtoull(digest.c_str(), &rest, 16);
            // strtoull stops at the first character that is not a hexadecimal digit, so anything
            // left over marks damage.
            if (errno != 0 || *rest != '\0')
                return Error::withMessage("manifest line " + std::to_string(lineNumber) + " is damaged");
            // Not through addFile, which would digest the file as it is now and lose the recorded
            // value that shows a change.
            manifest.m_entries.push_back({ManifestEntry::Kind::File, unescape(line.substr(22)), value});
        } else {
            // One bad line, even an empty one, rejects the whole manifest rather than yielding a
            // partial list.
            return Error::withMessage("manifest line " + std::to_string(lineNumber) + " is damaged");
        }
    }
    return manifest;
}

namespace {

// Unlike resolvedOrAsGiven, a failure gives an empty string, which isWithin never accepts as a
// root.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string text(real);
    std::free(real);
    return text;
}

bool isWithin(std::string_view path, std::string_view root) {
    // A path that starts with root but differs from it is longer, so the index is in range.
    // "/opt/app" holds "/opt/app/x" but not "/opt/app2".
    return !root.empty() &&
           (path == root || (path.starts_with(root) && (root == "/" || path[root.size()] == '/')));
}

// The places as they lie on disk, resolved once before anything is removed.
class Places {
  public:
    // Resolving later would not do: realpath fails once the destination has been removed, and its
    // root would turn empty.
    explicit Places(const InstalledPlaces& places) : m_destination(resolved(places.destination)) {
        m_roots.push_back(m_destination);
        for (const std::string& other : places.others)
            m_roots.push_back(resolved(other));
    }

    // The entry itself is not followed, its directory is: unlink and rmdir act on the last
    // element, whatever the ones before it lead to.
    bool holds(const std::string& path, ManifestEntry::Kind kind) const {
        std::string parent = resolved(files::directoryOf(path));
        if (parent.empty())
            return false;
        std::string real = files::joinPath(parent, files::fileNameOf(path));
        for (const std::string& root : m_roots) {
            if (isWithin(real, root))
                return true;
        }
        // Lets directories above the destination pass, but no files there: for "/opt/tarvex/app"
        // these are "/opt/tarvex", "/opt" and "/". rmdir still takes them only when empty.
        return kind == ManifestEntry::Kind::Directory && real != m_destination &&
               isWithin(m_destination, real);
    }

  private:
    std::string m_destination;
    std::vector<std::string> m_roots;
};

} // namespace

UninstallReport removeInstalled(const Manifest& manifest, const InstalledPlaces& installedPlaces) {
    Places places(installedPlaces);
    UninstallReport report;
    for (const ManifestEntry& entry : manifest.entries()) {
        if (entry.kind != ManifestEntry::Kind::File)
            continue;
        Result<std::uint64_t> digest = fileDigest(entry.path);
        // Tested before the places, so a missing file is passed over instead of being reported as
        // refused.
        if (!digest && digest.error().code == ENOENT)
            continue; // already gone is what uninstalling wants
        if (!places.holds(entry.path, entry.kind)) {
            report.refused.push_back(entry.path);
            continue;
        }
        // A file that cannot be read cannot be shown to be unchanged, so it stays.
        if (!digest) {
            report.kept.push_back(entry.path);
            continue;
        }
        if (*digest != entry.digest) {
            report.kept.push_back(entry.path);
            continue;
        }
        if (::unlink(entry.path.c_str()) == 0)
            report.removed.push_back(entry.path);
        else
            report.failed.push_back(entry.path);
    }
    const auto& entries = manifest.entries();
    // A directory is recorded before those made inside it: for /a and then /a/b, the reverse walk
    // removes /a/b first and so can leave /a empty.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->kind != ManifestEntry::Kind::Directory)
            continue;
        struct stat info {};
        if (::lstat(entry->path.c_str(), &info) != 0 && errno == ENOENT)
            continue;
        if (!places.holds(entry->path, entry->kind)) {
            report.refused.push_back(entry->path);
            continue;
        }
        if (::rmdir(entry->path.c_str()) == 0)
            report.removed.push_back(entry->path);
        else if (errno == ENOTEMPTY || errno == EEXIST)
            report.kept.push_back(entry->path);
        else if (errno != ENOENT)
            report.failed.push_back(entry->path);
    }
    return report;
}

} // namespace tarv::setup
