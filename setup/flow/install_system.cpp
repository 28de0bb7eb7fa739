/*
 * Carries out the file system work of an installation: space queries, directories, copies and
 * bounded reads. After keepWritesBeneath sets a root, makeDirectory and copyFile get the parent of
 * their target from parentBeneath as an open descriptor and act relative to it, so the path is not
 * walked a second time. Targets outside that root go through the ordinary path calls. copyFile
 * fills a replacement and commits it as its last step, so an error on the way leaves the earlier
 * file as it was.
 */
#include "setup/flow/install_system.h"

#include "platform/core/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mspack.h>
#include <new>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarv::setup {

namespace {

mode_t currentUmask() {
    // Read, not set and put back: another thread could create a file in between.
    if (Result<std::string> status = files::readFile("/proc/self/status", 1 << 16)) {
        // The leading newline ties the match to the start of a line. Seven is the length of
        // "\nUmask:"; strtoul skips the tab after it and reads the octal digits, so "0022" gives
        // 022. A kernel that does not print the line leads to the fallback below.
        std::size_t at = status->find("\nUmask:");
        if (at != std::string::npos)
            return static_cast<mode_t>(std::strtoul(status->c_str() + at + 7, nullptr, 8)) & 0777;
    }
    // The mask can only be queried by setting one, so 022 is in force until the next call restores
    // the old value.
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Matches "libtarvui.so" and "libtarvui.so.1", but not "notes.sofa".
bool namesSharedLibrary(std::string_view name) {
    return name.ends_with(".so") || name.find(".so.") != std::string_view::npos;
}

// "/opt/app//" becomes "/opt/app", while "/" stays as it is. The prefix tests on m_beneath count
// on there being no slash at its end.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The relative path opened from the directory at rootFd, following no symbolic link on the way
// and never leaving the directory. openat2 does it in one call; without it, one step at a time.
Result<files::FileDescriptor> openDirectoryBeneath(int rootFd, const std::string& relative,
                                                   const std::string& shown) {
    // Zeroed because openat2 rejects a nonzero mode when no file is being created.
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    long fd = files::retryOnInterrupt(
        [&] { return ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how); });
    if (fd >= 0)
        return files::FileDescriptor(static_cast<int>(fd));
    // Only ENOSYS means that the kernel lacks the call. Any other error is the answer for this
    // path, such as ELOOP for a symbolic link, and must not be retried by the loop.
    if (errno != ENOSYS)
        return Error::fromErrno(errno, shown);
    // A duplicate, because the loop replaces and closes its descriptor at each step while rootFd
    // still belongs to the caller.
    files::FileDescriptor at(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    std::string_view rest = relative;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string step(rest.substr(0, slash));
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (step.empty() || step == ".")
            continue;
        // Stricter than openat2, which lets ".." pass while it stays below the root; here even
        // "a/../b" fails, with the error RESOLVE_BENEATH uses for an escape.
        if (step == "..")
            return Error::fromErrno(EXDEV, shown);
        // With O_PATH, O_NOFOLLOW alone would open the link itself; O_DIRECTORY makes that fail,
        // since a link is not a directory.
        files::FileDescriptor next(
            ::openat(at.get(), step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return Error::fromErrno(errno, shown);
        at = std::move(next);
    }
    return at;
}

} // namespace

mode_t installedMode(mode_t sourceMode, const std::string& name) {
    // One execute bit of any class is enough. A source of mode 0644 named "libtarvui.so" becomes
    // 0755, or 0750 under a umask of 027.
    const bool program = (sourceMode & 0111) != 0 || namesSharedLibrary(files::fileNameOf(name));
    return static_cast<mode_t>((program ? 0755 : 0644) & ~currentUmask());
}

InstallSystem::~InstallSystem() = default;

void InstallSystem::keepWritesBeneath(std::string directory) {
    m_beneath = withoutTrailingSlashes(std::move(directory));
}

// Three outcomes: nothing means the path is not kept beneath the root and the caller uses it
// directly; an error means the parent could not be reached under the link rule; otherwise the open
// parent.
std::optional<Result<files::FileDescriptor>> InstallSystem::parentBeneath(const std::string& path) {
    // The character after the prefix must be a slash: with "/opt/app" as root, "/opt/app/x" counts
    // and "/opt/app2/x" does not. The length test comes first, so that index is in range.
    if (m_beneath.empty() || path.size() <= m_beneath.size() + 1 || !path.starts_with(m_beneath) ||
        (m_beneath != "/" && path[m_beneath.size()] != '/'))
        return std::nullopt;
    std::string relative = files::directoryOf(path.substr(m_beneath.size() + (m_beneath == "/" ? 0 : 1)));
    files::FileDescriptor root(::open(m_beneath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        return Result<files::FileDescriptor>(Error::fromErrno(errno, m_beneath));
    return openDirectoryBeneath(root.get(), relative, files::directoryOf(path));
}

std::string InstallSystem::linkBeneath(const std::string& path) {
    if (m_beneath.empty() || !path.starts_with(m_beneath + "/"))
        return std::string();
    std::string at = m_beneath;
    std::string_view rest = std::string_view(path).substr(m_beneath.size() + 1);
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view step = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (step.empty())
            continue;
        at = files::joinPath(at, step);
        struct stat info {};
        // Nothing can exist below a missing element, so no link can follow.
        if (::lstat(at.c_str(), &info) != 0)
            return std::string();
        if (S_ISLNK(info.st_mode))
            return at;
    }
    return std::string();
}

Result<std::uint64_t> InstallSystem::freeKilobytes(const std::string& path) {
    // Climbs until statvfs answers: with only "/opt" present, "/opt/new/sub" is tried, then
    // "/opt/new", then "/opt". An error still names the path asked for.
    std::string probe = path;
    struct statvfs info {};
    // A path that is wrong in itself (below a file, or in a directory shut to us) still lies on a
    // file system; whether the directory can be made there is for the directory step to say.
    while (::statvfs(probe.c_str(), &info) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR && errno != EACCES) || probe == "/" || probe == ".")
            return Error::fromErrno(errno, path);
        probe = files::directoryOf(probe);
    }
    // Widened before multiplying so that a large disk cannot overflow. Three free blocks of 512
    // bytes are 1536 bytes, which gives 1.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize / 1024;
}

bool InstallSystem::isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Uses lstat, so a dangling link counts as existing, whereas isDirectory follows links.
bool InstallSystem::exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

Status InstallSystem::makeDirectory(const std::string& path) {
    if (std::optional<Result<files::FileDescriptor>> parent = parentBeneath(path)) {
        if (!*parent)
            return parent->error();
        if (::mkdirat((*parent)->get(), files::fileNameOf(path).c_str(), 0755) != 0)
            return Error::fromErrno(errno, path);
        return {};
    }
    if (::mkdir(path.c_str(), 0755) != 0)
        return Error::fromErrno(errno, path);
    return {};
}

CopyResult InstallSystem::copyFile(const std::string& from, const std::string& to) {
    Result<files::FileDescriptor> source = files::openForReading(from);
    if (!source)
        return CopyResult::SourceMissing;
    struct stat sourceInfo {};
    if (::fstat(source->get(), &sourceInfo) != 0)
        return CopyResult::SourceMissing;
    // The nothrow form turns a shortage into NoMemory instead of an exception, before the
    // destination is touched.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
    if (!buffer)
        return CopyResult::NoMemory;
    // Written beside the old file and renamed over it: a program or library of an earlier
    // installation that is running keeps its own file, and a destination that is the source
    // itself is read whole before it is replaced, never cut short first.
    const mode_t mode = installedMode(sourceInfo.st_mode, to);
    std::optional<Result<files::FileDescriptor>> parent = parentBeneath(to);
    // No falling back to the plain path here: that would follow the very link that made the parent
    // fail.
    if (parent && !*parent)
        return CopyResult::DestinationFailed;
    Result<files::Replacement> destination =
        parent ? files::beginReplacementAt((*parent)->get(), files::fileNameOf(to), mode, to)
               : files::beginReplacement(to, mode);
    if (!destination)
        return CopyResult::DestinationFailed;
    for (;;) {
        Result<std::size_t> got = files::readSome(source->get(), buffer.get(), kCopyBufferSize);
        // A source that cannot be read is one whose disk is not there as it should be.
        if (!got)
            return CopyResult::SourceMissing;
        if (*got == 0)
            break;
        if (!destination->write(std::string_view(buffer.get(), *got)))
            return CopyResult::DestinationFailed;
    }
    // Before the rename, on the file itself: its name is not looked up again.
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    // Has to come after the last write, since each write moves the modification time again.
    if (::futimens(destination->descriptor(), times) != 0)
        return CopyResult::DestinationFailed;
    if (!destination->commit())
        return CopyResult::DestinationFailed;
    return CopyResult::Copied;
}

Status InstallSystem::copyExpanded(const std::string& from, const std::string& to) {
    std::unique_ptr<msszdd_decompressor, void (*)(msszdd_decompressor*)> szdd(
        mspack_create_szdd_decompressor(nullptr), mspack_destroy_szdd_decompressor);
    if (!szdd)
        return Error::withMessage("the SZDD expander cannot start", ENOMEM);
    msszddd_header* header = szdd->open(szdd.get(), const_cast<char*>(from.c_str()));
    if (!header) {
        // A wrong signature only says that the file is not compressed, so it is copied as it is.
        if (szdd->last_error(szdd.get()) == MSPACK_ERR_SIGNATURE) {
            if (copyFile(from, to) == CopyResult::Copied)
                return {};
            return Error::withMessage(from + ": cannot be copied");
        }
        return Error::withMessage(from + ": cannot be opened");
    }
    // The header served only to test the format; decompress takes the file names and opens the
    // input itself.
    szdd->close(szdd.get(), header);
    if (szdd->decompress(szdd.get(), const_cast<char*>(from.c_str()), const_cast<char*>(to.c_str())) !=
        MSPACK_ERR_OK) {
        ::unlink(to.c_str());
        return Error::withMessage(from + ": cannot be expanded");
    }
    struct stat sourceInfo {};
    if (::stat(from.c_str(), &sourceInfo) != 0 ||
        ::chmod(to.c_str(), installedMode(sourceInfo.st_mode, to)) != 0)
        return Error::fromErrno(errno, to);
    return {};
}

Result<std::string> InstallSystem::readFile(const std::string& path, std::size_t maxBytes) {
    return files::readFile(path, maxBytes);
}

Result<std::string> InstallSystem::readStart(const std::string& path, std::size_t maxBytes) {
    Result<files::FileDescriptor> fd = files::openForReading(path);
    if (!fd)
        return fd.error();
    std::string bytes(maxBytes, '\0');
    std::size_t filled = 0;
    // A read may return less than asked, so it repeats until the limit or the end of the file;
    // resize then cuts the unused zeros.
    while (filled < maxBytes) {
        Result<std::size_t> got = files::readSome(fd->get(), bytes.data() + filled, maxBytes - filled);
        if (!got)
            return Error::fromErrno(got.error().code, path);
        if (*got == 0)
            break;
        filled += *got;
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace tarv::setup
