// The one home for file chores: whole-file reads, atomic replacement, appends, private
// directories, moving damaged files aside and joining paths. Every system call is retried on
// EINTR here and nowhere else; every failure comes back as an Error with its errno.
#pragma once

#include "platform/core/result.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tarv::files {

// No file of the system comes near this; a larger one is refused rather than read.
inline constexpr std::size_t kDefaultReadLimit = 256u << 20;

// Files of the data directory hold macros that may carry typed passwords.
inline constexpr mode_t kPrivateFileMode = 0600;

// "dir/name" with exactly one slash between them; name alone when dir is empty.
std::string joinPath(std::string_view directory, std::string_view name);
// The text before the last slash ("/" for "/x", "." when there is none).
std::string directoryOf(std::string_view path);
// The text after the last slash.
std::string fileNameOf(std::string_view path);

// Creates the directory and missing parents, each new one with mode 0700 whatever the umask.
Status makePrivateDirectory(const std::string& path);

// The whole of a regular file. Never blocks on a FIFO or device: those are refused with
// EINVAL. A missing file gives ENOENT (and only then), a file over maxBytes EFBIG.
Result<std::string> readFile(const std::string& path, std::size_t maxBytes = kDefaultReadLimit);

// A new version of a file, written to a temporary file beside it (".<name>.XXXXXX") and put in
// its place by commit() with fsync, rename and a directory fsync: a crash or a full disk leaves
// the old file whole. Dropped before commit() it leaves nothing behind.
class Replacement {
  public:
    Replacement(Replacement&& other) noexcept;
    Replacement& operator=(Replacement&&) = delete;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    Status write(std::string_view bytes);
    // The new file while it is written, for what is set on it before commit().
    int descriptor() const { return m_fd; }
    // Once, after the last write; the replacement is spent whatever the outcome.
    Status commit();

  private:
    friend Result<Replacement> beginReplacement(const std::string& path, mode_t mode);
    friend Result<Replacement> beginReplacementAt(int directoryFd, const std::string& name, mode_t mode,
                                                  const std::string& shownPath);
    Replacement(std::string path, std::string temporary, int fd, int directory, std::string shown);
    Status fail(int error);

    // Names relative to m_directory, which is the working directory's AT_FDCWD or owned.
    std::string m_path;
    std::string m_temporary;
    std::string m_shown;
    int m_fd = -1;
    int m_directory;
};

// Creates the temporary file of a replacement with mode, whatever mode the old file had. A
// failure here means the file cannot be created at all; later ones come from write or commit.
Result<Replacement> beginReplacement(const std::string& path, mode_t mode = kPrivateFileMode);
// The same for the file name in the directory open at directoryFd (which is not needed after
// the call): nothing of the name's path is looked up again, so no link swapped into it later is
// followed. shownPath names the file in errors.
Result<Replacement> beginReplacementAt(int directoryFd, const std::string& name, mode_t mode,
                                       const std::string& shownPath);

// A whole replacement in one call.
Status writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// Appends bytes in one piece, creating the file with mode when it is missing. A write that
// only partly reaches the disk is cut back, so the file never ends in half a record. A symbolic
// link in its place is refused (ELOOP) and left as it is.
Status appendToFile(const std::string& path, std::string_view bytes, mode_t mode = kPrivateFileMode);

// Renames the file to path + suffix (then suffix-2, suffix-3, ...), never replacing a file
// already there. Returns the new path.
Result<std::string> moveAside(const std::string& path, std::string_view suffix);

// Writes bytes to a new file path + suffix (then suffix-2, suffix-3, ...) at mode 0600, never
// replacing a file already there, and leaves the file at path as it is. Returns the new path.
Result<std::string> copyAside(const std::string& path, std::string_view bytes, std::string_view suffix);

// Which older temporaries removeStaleTemporaries takes too.
enum class UndottedTemporaries { Keep, Remove };

// Removes the temporaries writeFileAtomically leaves behind when it is killed, for files
// named fileName in directory: ".<fileName>.XXXXXX" and nothing else. Earlier builds named
// theirs "<fileName>.XXXXXX"; with Remove those go too, but only when the six characters have
// a digit or a capital, so that a user's "tarvex.tvm.backup" stays. Returns how many went.
int removeStaleTemporaries(const std::string& directory, std::string_view fileName,
                           UndottedTemporaries undotted = UndottedTemporaries::Keep);

// An open file descriptor, closed when it goes.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failing close (NFS, a full disk) is seen.
    int close();

  private:
    int m_fd = -1;
};

// A regular file opened for reading; like readFile, never blocks on a FIFO (EINVAL) and
// gives ENOENT only for a missing file.
Result<FileDescriptor> openForReading(const std::string& path);
// Creates or empties the file for writing. A symbolic link in its place is refused, so a
// copy never writes through one into a file elsewhere.
Result<FileDescriptor> createForWriting(const std::string& path, mode_t mode);
// An exclusive lock on the file (created with mode 0600 when missing; a symbolic link in its
// place is refused), held while the descriptor lives. The system drops it when the holder
// ends, so a crash leaves nothing stale. EWOULDBLOCK when another holder has it.
Result<FileDescriptor> lockExclusively(const std::string& path);
// Gives the file at toFd the access and modification times and the permission bits of the
// file at fromFd (never set-user or set-group bits).
Status copyTimesAndMode(int fromFd, int toFd);

// Repeats a system call for as long as a signal interrupts it (-1 with EINTR) and returns its
// result. It allocates nothing, so a child may use it between fork and exec.
template <typename Call> auto retryOnInterrupt(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// Writes all of size bytes to fd; a write of 0 bytes counts as ENOSPC.
Status writeAll(int fd, const void* data, std::size_t size);
// One read of at most size bytes; 0 at the end of the file.
Result<std::size_t> readSome(int fd, void* buffer, std::size_t size);

} // namespace tarv::files
