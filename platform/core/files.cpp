/*
 * Wraps POSIX file calls so that callers get a Status or Result with the errno code instead of a
 * bare -1. Whole-file jobs are built on a few descriptor-level steps near the end: FileDescriptor,
 * writeAll and readSome. A replacement runs from beginReplacement or beginReplacementAt through
 * write to commit, and the Replacement object owns the temporary file in between. Both begin
 * functions and removeStaleTemporaries rely on one naming pattern for temporaries, so it has to
 * change in all of them together. Errors travel through errno, which must be read or saved before
 * another call can overwrite it.
 */
#include "platform/core/files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv {

Error Error::fromErrno(int code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += std::strerror(code);
    return Error{code, std::move(message)};
}

namespace files {

namespace {

// Bounds the search in moveAside and copyAside. The bare suffix is the first try, so the last name
// tried ends in "-100".
constexpr int kMaxAsideNames = 100;
// mkostemp needs the six X at the very end of its template. isTemporaryOf uses only the length, 7.
constexpr std::string_view kTemporaryTail = ".XXXXXX";

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    return retryOnInterrupt([&] { return ::open(path, flags, mode); });
}

// With O_NOFOLLOW, ELOOP means the name itself is a link: say so rather than "too many levels".
Error openFailure(int code, const std::string& path) {
    // Meant for opens with O_NOFOLLOW; without that flag ELOOP really does mean too many links.
    if (code == ELOOP)
        return Error::withMessage(path + ": is a symbolic link, which is not followed", code);
    return Error::fromErrno(code, path);
}

// On false the reason is in errno, and moveAside depends on it: EEXIST sends it on to the next
// name. The kernel checks and renames in one step, so no file can appear at the target in between.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails just the same when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Returns nothing, so a failed sync does not turn a finished rename or copy into an error.
void syncDirectory(const std::string& directory) {
    int fd = openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The number of leading dots, 1 or 0, is also the offset of the name in the entry. For "a.txt"
// with one dot, ".a.txt.q8Zk2b" fits: 1 + 5 + 7 = 13 characters, the name at 1 and the second dot
// at 6.
bool isTemporaryOf(std::string_view entry, std::string_view fileName, std::size_t dots) {
    // The exact length comes first because the indexing below relies on it.
    if (entry.size() != dots + fileName.size() + kTemporaryTail.size())
        return false;
    if (dots == 1 && entry.front() != '.')
        return false;
    if (entry.substr(dots, fileName.size()) != fileName || entry[dots + fileName.size()] != '.')
        return false;
    bool digitOrCapital = false;
    for (char c : entry.substr(entry.size() - 6)) {
        const bool digit = c >= '0' && c <= '9';
        const bool capital = c >= 'A' && c <= 'Z';
        if (!digit && !capital && !(c >= 'a' && c <= 'z'))
            return false;
        digitOrCapital = digitOrCapital || digit || capital;
    }
    // Without the leading dot, a random tail that happens to be all lower-case letters is kept as
    // well. With 62 equally likely characters that is (26/62)^6, about 1 in 180.
    return dots == 1 || digitOrCapital;
}

} // namespace

std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path.empty())
        return std::string(name);
    // Runs only for a non-empty directory, so an absolute name joined to an empty one keeps its
    // slash: "" and "/b" give "/b", while "a" and "/b" give "a/b".
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string directoryOf(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // For "/x" the slash is at 0, and the substring before it would be empty rather than the root.
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string fileNameOf(std::string_view path) {
    auto slash = path.rfind('/');
    // A path that ends in a slash gives an empty name.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Status makePrivateDirectory(const std::string& path) {
    std::string trimmed = path;
    // Untrimmed, the parent of "a/b/" would come out as "a/b", the directory itself. The size test
    // keeps "/" from becoming empty.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty())
        return Error::withMessage("No directory was named", ENOENT);
    struct stat info {};
    // stat follows links, so a link to a directory is accepted. A directory that already exists
    // keeps the mode it has.
    if (::stat(trimmed.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return {};
        return Error::fromErrno(ENOTDIR, trimmed);
    }
    auto slash = trimmed.find_last_of('/');
    // The recursion ends at an existing ancestor, a bare relative name or a child of the root. For
    // "/a/b/c" with only "/a" present, it goes down to "/a", then makes "/a/b" and last "/a/b/c".
    if (slash != std::string::npos && slash > 0) {
        if (Status parent = makePrivateDirectory(trimmed.substr(0, slash)); !parent)
            return parent;
    }
    if (::mkdir(trimmed.c_str(), 0700) != 0) {
        int error = errno;
        // Another process may have made the directory since the first stat; that counts as
        // success. The mkdir error is saved beforehand because this stat can change errno.
        if (error == EEXIST && ::stat(trimmed.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return {};
        return Error::fromErrno(error, trimmed);
    }
    // mkdir applies the umask; the directory must be 0700 whatever it is.
    ::chmod(trimmed.c_str(), 0700);
    return {};
}

Result<std::string> readFile(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    FileDescriptor fd(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return Error::fromErrno(errno, path);
    // Checks the open descriptor, not the path, so the answers hold for the very file that is read
    // even if the name is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Error::fromErrno(errno, path);
    if (!S_ISREG(info.st_mode))
        return Error::withMessage(path + ": not a regular file", EINVAL);
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return Error::withMessage(path + ": larger than " + std::to_string(maxBytes) + " bytes", EFBIG);
    std::string bytes;
    // Only a hint for the allocation. The loop reads until end of file, so a file that reports
    // size 0, as many under /proc do, is still read whole.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        Result<std::size_t> got = readSome(fd.get(), chunk, sizeof chunk);
        if (!got)
            return Error::fromErrno(got.error().code, path);
        if (*got == 0)
            return bytes;
        // A file that grows while it is read is still bounded.
        if (bytes.size() + *got > maxBytes)
            return Error::withMessage(path + ": larger than " + std::to_string(maxBytes) + " bytes", EFBIG);
        bytes.append(chunk, *got);
    }
}

// Takes ownership of fd and of directory, unless that is AT_FDCWD.
Replacement::Replacement(std::string path, std::string temporary, int fd, int directory, std::string shown)
    : m_path(std::move(path)), m_temporary(std::move(temporary)), m_shown(std::move(shown)), m_fd(fd),
      m_directory(directory) {}

Replacement::Replacement(Replacement&& other) noexcept
    : m_path(std::move(other.m_path)), m_temporary(std::move(other.m_temporary)),
      m_shown(std::move(other.m_shown)), m_fd(other.m_fd), m_directory(other.m_directory) {
    // Both values are negative, so the destructor of the moved-from object closes and unlinks
    // nothing.
    other.m_fd = -1;
    other.m_directory = AT_FDCWD;
}

Replacement::~Replacement() {
    // A descriptor still open means that neither commit nor fail has run, so the temporary file is
    // still there to remove.
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlinkat(m_directory, m_temporary.c_str(), 0);
    }
    if (m_directory >= 0)
        ::close(m_directory);
}

// Ends the replacement. The error comes in as an argument because close and unlinkat may overwrite
// errno. With m_fd at -1, later calls to write or commit give EBADF and the destructor leaves the
// name alone.
Status Replacement::fail(int error) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    ::unlinkat(m_directory, m_temporary.c_str(), 0);
    return Error::fromErrno(error, m_shown);
}

Status Replacement::write(std::string_view bytes) {
    if (m_fd < 0)
        return Error::fromErrno(EBADF, m_shown);
    if (Status written = writeAll(m_fd, bytes.data(), bytes.size()); !written)
        return fail(written.error().code);
    return {};
}

Status Replacement::commit() {
    if (m_fd < 0)
        return Error::fromErrno(EBADF, m_shown);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // empty or partial file.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    // Closed here, so that a failing close (NFS, a full disk) is seen.
    int closed = ::close(m_fd);
    // Reset even when close failed: Linux has released the number by then, and a second close
    // could hit a descriptor opened since by another thread.
    m_fd = -1;
    // A failed close skips the rename, so the old file stays in place. Either way errno belongs to
    // the step that failed.
    if (closed != 0 || ::renameat(m_directory, m_temporary.c_str(), m_directory, m_path.c_str()) != 0) {
        int error = errno;
        ::unlinkat(m_directory, m_temporary.c_str(), 0);
        return Error::fromErrno(error, m_shown);
    }
    // The rename itself is only durable once the directory is.
    if (m_directory == AT_FDCWD) {
        syncDirectory(directoryOf(m_path));
    } else if (int fd = ::openat(m_directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

Result<Replacement> beginReplacement(const std::string& path, mode_t mode) {
    // The temporary goes in the same directory because rename cannot cross file systems.
    std::string temporary = joinPath(directoryOf(path), "." + fileNameOf(path) + std::string(kTemporaryTail));
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno, path);
    Replacement replacement(path, std::move(temporary), fd, AT_FDCWD, path);
    // mkostemp creates the file with mode 0600; fchmod then sets the exact mode, which the umask
    // does not touch. The Replacement already owns fd, so fail can clean up.
    if (::fchmod(fd, mode) != 0)
        return replacement.fail(errno).error();
    return replacement;
}

Result<Replacement> beginReplacementAt(int directoryFd, const std::string& name, mode_t mode,
                                       const std::string& shownPath) {
    // The replacement gets its own duplicate, which stays valid when the caller closes
    // directoryFd.
    int directory = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    if (directory < 0)
        return Error::fromErrno(errno, shownPath);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The seed only spreads the names; it is O_EXCL below that guarantees a new file. Unsigned
    // arithmetic wraps, as this generator needs.
    std::uint32_t seed = static_cast<std::uint32_t>(::getpid()) * 2654435761u ^
                         static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&name));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = "." + name + ".";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 1103515245u + 12345u + static_cast<std::uint32_t>(attempt);
            // Uses the upper bits because the low bits of such a generator repeat after short
            // cycles. The - 1 leaves out the terminating NUL, so 62 characters remain.
            temporary += kLetters[(seed >> 16) % (sizeof kLetters - 1)];
        }
        int fd = retryOnInterrupt([&] {
            return ::openat(directory, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            int error = errno;
            ::close(directory);
            return Error::fromErrno(error, shownPath);
        }
        // From here the object closes directory; the failure paths before it and after the loop do
        // so by hand.
        Replacement replacement(name, std::move(temporary), fd, directory, shownPath);
        if (::fchmod(fd, mode) != 0)
            return replacement.fail(errno).error();
        return replacement;
    }
    ::close(directory);
    return Error::fromErrno(EEXIST, shownPath);
}

Status writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    Result<Replacement> replacement = beginReplacement(path, mode);
    if (!replacement)
        return replacement.error();
    if (Status written = replacement->write(bytes); !written)
        return written;
    return replacement->commit();
}

Status appendToFile(const std::string& path, std::string_view bytes, mode_t mode) {
    FileDescriptor fd(
        openRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode));
    if (fd.get() < 0)
        return openFailure(errno, path);
    struct stat before {};
    // The size before the write is the point to cut back to. If a file of 100 bytes takes only 15
    // of 40 new ones before the disk is full, it goes from 115 back to 100.
    bool sized = ::fstat(fd.get(), &before) == 0;
    Status written = writeAll(fd.get(), bytes.data(), bytes.size());
    if (!written) {
        if (sized && ::ftruncate(fd.get(), before.st_size) != 0) {
            // The failed write is the error to report; only its tail is left behind.
        }
        return Error::fromErrno(written.error().code, path);
    }
    if (fd.close() != 0)
        return Error::fromErrno(errno, path);
    return {};
}

Result<std::string> moveAside(const std::string& path, std::string_view suffix) {
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        std::string candidate = path + std::string(suffix);
        if (attempt > 1)
            candidate += "-" + std::to_string(attempt);
        if (renameWithoutReplacing(path, candidate))
            return candidate;
        if (errno != EEXIST)
            return Error::fromErrno(errno, path);
    }
    return Error::withMessage(path + ": every name for a copy is taken", EEXIST);
}

Result<std::string> copyAside(const std::string& path, std::string_view bytes, std::string_view suffix) {
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        std::string candidate = path + std::string(suffix);
        if (attempt > 1)
            candidate += "-" + std::to_string(attempt);
        FileDescriptor file(openRetrying(
            candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
        if (file.get() < 0) {
            if (errno == EEXIST)
                continue;
            return Error::fromErrno(errno, candidate);
        }
        Status written = writeAll(file.get(), bytes.data(), bytes.size());
        // Each step runs only if the ones before it succeeded, so the first error is the one
        // reported.
        if (written && ::fsync(file.get()) != 0)
            written = Error::fromErrno(errno, candidate);
        if (written && file.close() != 0)
            written = Error::fromErrno(errno, candidate);
        // A partial copy is removed, so it cannot pass for a whole one or use up a name.
        if (!written) {
            ::unlink(candidate.c_str());
            return written.error();
        }
        syncDirectory(directoryOf(candidate));
        return candidate;
    }
    return Error::withMessage(path + ": every name for a copy is taken", EEXIST);
}

// Neither age nor owner is checked, so call it only when no replacement of fileName is under way
// in the directory. A directory that cannot be opened counts as 0 removed.
int removeStaleTemporaries(const std::string& directory, std::string_view fileName,
                           UndottedTemporaries undotted) {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const bool stale =
            isTemporaryOf(entry->d_name, fileName, 1) ||
            (undotted == UndottedTemporaries::Remove && isTemporaryOf(entry->d_name, fileName, 0));
        // Some file systems report DT_UNKNOWN here; unlinkat without AT_REMOVEDIR then refuses a
        // directory by itself.
        if (!stale || entry->d_type == DT_DIR)
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

FileDescriptor::~FileDescriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test, self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int FileDescriptor::close() {
    int result = ::close(m_fd);
    // Cleared even on failure, so the destructor does not close the number again. errno stays as
    // close left it, and callers read it next.
    m_fd = -1;
    return result;
}

Result<FileDescriptor> openForReading(const std::string& path) {
    FileDescriptor fd(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return Error::fromErrno(errno, path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return Error::fromErrno(errno, path);
    if (!S_ISREG(info.st_mode))
        return Error::withMessage(path + ": not a regular file", EINVAL);
    // Reads of a regular file never wait; the flag only mattered for the open.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The old contents are gone as soon as this returns, unlike with a Replacement. The mode applies
// only to a newly created file and is reduced by the umask.
Result<FileDescriptor> createForWriting(const std::string& path, mode_t mode) {
    FileDescriptor fd(
        openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode));
    if (fd.get() < 0)
        return Error::fromErrno(errno, path);
    return fd;
}

// The lock file is never deleted here: if it were, a second process could create and lock a new
// file of that name while the first still holds the old one.
Result<FileDescriptor> lockExclusively(const std::string& path) {
    FileDescriptor fd(openRetrying(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    if (fd.get() < 0)
        return openFailure(errno, path);
    // A blocking flock could wait forever; LOCK_NB answers at once.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return Error::fromErrno(errno, path);
    return fd;
}

Status copyTimesAndMode(int fromFd, int toFd) {
    struct stat info {};
    if (::fstat(fromFd, &info) != 0)
        return Error::fromErrno(errno, "fstat");
    if (::fchmod(toFd, info.st_mode & 0777) != 0)
        return Error::fromErrno(errno, "fchmod");
    // futimens expects the access time first. Call this after the last write to toFd, since a
    // later write would set a new modification time.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(toFd, times) != 0)
        return Error::fromErrno(errno, "futimens");
    return {};
}

Status writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A single write may take fewer bytes than asked, so the loop goes on from where it
        // stopped.
        ssize_t written = retryOnInterrupt([&] { return ::write(fd, bytes, size); });
        if (written < 0)
            return Error::fromErrno(errno, "write");
        // Counting 0 as progress would repeat the same call forever.
        if (written == 0)
            return Error::fromErrno(ENOSPC, "write");
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

// A short count is not the end of the file; only 0 is. The error says "read" because no path is
// known here, so readFile rebuilds it with its own.
Result<std::size_t> readSome(int fd, void* buffer, std::size_t size) {
    ssize_t got = retryOnInterrupt([&] { return ::read(fd, buffer, size); });
    if (got < 0)
        return Error::fromErrno(errno, "read");
    return static_cast<std::size_t>(got);
}

} // namespace files
} // namespace tarv
