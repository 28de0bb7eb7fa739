/*
 * Checks the file helpers on real files in scratch directories: paths, bounded reads, atomic
 * replacement, locks, appends, and the clearing of leftover temporaries. The failure tests compare
 * error codes and then look at the directory itself, because a failed write must leave both the
 * old content and the list of names as they were. Write failures are provoked by lowering the
 * process's file-size limit around a single call. Modes are compared exactly, since new files and
 * directories must be private to their owner.
 */
#include "platform/core/files.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv::test {
namespace {

// A failed stat is reported with its path and gives mode 0, because the struct starts zeroed.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Lowers the file-size limit for one scope, so a write fails part-way as on a full disk.
class FileSizeLimit {
  public:
    // A write beyond the limit raises SIGXFSZ, which ends the process by default; ignored, it lets
    // the write fail with EFBIG. Only the soft limit is lowered, so the destructor may raise it
    // again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit is restored before the signal handler, so no write can meet the low limit with the
    // default action back in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST(Files, PathsJoinWithOneSlash) {
    struct Case {
        const char* directory;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/data", "tarvex.bin", "/data/tarvex.bin"},
        {"/data/", "tarvex.bin", "/data/tarvex.bin"},
        {"/data", "/tarvex.bin", "/data/tarvex.bin"},
        {"", "tarvex.bin", "tarvex.bin"},
        {"/", "x", "/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::joinPath(c.directory, c.name), c.joined) << c.directory << " + " << c.name;
    // The parent of a name directly below the root is "/", and a bare name lies in ".", so the
    // result is always a usable directory in these cases.
    EXPECT_EQ(files::directoryOf("/a/b/c"), "/a/b");
    EXPECT_EQ(files::directoryOf("/c"), "/");
    EXPECT_EQ(files::directoryOf("c"), ".");
    EXPECT_EQ(files::fileNameOf("/a/b/c"), "c");
    EXPECT_EQ(files::fileNameOf("c"), "c");
}

TEST(Files, ReadingTellsMissingFromEverythingElse) {
    ScratchDirectory scratch;
    std::string fifo = scratch.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::mkdir(scratch.file("folder").c_str(), 0700);

    Result<std::string> missing = files::readFile(scratch.file("none"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    // Would block forever without O_NONBLOCK: nobody writes to the FIFO.
    Result<std::string> pipe = files::readFile(fifo);
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().code, EINVAL);
    EXPECT_NE(pipe.error().message.find("not a regular file"), std::string::npos);
    // A directory gives the same EINVAL as the FIFO; only the missing file gives ENOENT, so
    // callers can tell absence from a wrong kind of file.
    Result<std::string> folder = files::readFile(scratch.file("folder"));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, EINVAL);
}

TEST(Files, TheReadLimitIsInclusive) {
    ScratchDirectory scratch;
    writeBytes(scratch.file("f"), std::vector<std::uint8_t>(100, 'x'));
    struct Case {
        std::size_t limit;
        bool ok;
    } cases[] = {{99, false}, {100, true}, {101, true}};
    // For the 100-byte file a limit of 99 fails with EFBIG, while 100 and 101 return all of it: a
    // file over the limit is refused, not cut short.
    for (const Case& c : cases) {
        Result<std::string> read = files::readFile(scratch.file("f"), c.limit);
        EXPECT_EQ(read.ok(), c.ok) << c.limit;
        if (read)
            EXPECT_EQ(read->size(), 100u);
        else
            EXPECT_EQ(read.error().code, EFBIG);
    }
}

TEST(Files, AtomicWritesArePrivateWhateverTheOldModeWas) {
    ScratchDirectory scratch;
    std::string path = scratch.file("tarvex.tvm");
    // Mode 0000 shows that the old file need not be writable to be replaced. Each pass leaves 0600
    // behind, so the next one can write its "old" content again.
    for (mode_t old : {0644, 0000, 0666}) {
        writeBytes(path, {'o', 'l', 'd'});
        ::chmod(path.c_str(), old);
        ASSERT_TRUE(files::writeFileAtomically(path, "new"));
        EXPECT_EQ(readText(path), "new");
        EXPECT_EQ(modeOf(path), 0600u) << std::oct << old;
    }
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"tarvex.tvm"});
}

TEST(Files, AFailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporary) {
    ScratchDirectory scratch;
    std::string path = scratch.file("tarvex.bin");
    writeBytes(path, {'o', 'l', 'd'});
    // The lambda confines the limit to the one call. Of the 4096 bytes at most 10 fit, and the
    // checks afterwards run with the old limit back in place.
    Status written = [&] {
        FileSizeLimit limit(10);
        return files::writeFileAtomically(path, std::string(4096, 'n'));
    }();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, EFBIG);
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"tarvex.bin"});

    Status nowhere = files::writeFileAtomically(scratch.file("no/such/dir/f"), "x");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().code, ENOENT);
}

TEST(Files, AReplacementTellsACreateFailureFromAWriteFailure) {
    ScratchDirectory scratch;
    Result<files::Replacement> nowhere = files::beginReplacement(scratch.file("no/such/dir/f"));
    ASSERT_FALSE(nowhere) << "the file cannot be created at all";
    EXPECT_EQ(nowhere.error().code, ENOENT);

    std::string path = scratch.file("tarvex.bin");
    writeBytes(path, {'o', 'l', 'd'});
    Result<files::Replacement> replacement = files::beginReplacement(path);
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(replacement->write("new "));
    // The limit applies to the size of the file, not of one write: the four bytes of "new " count
    // against the 10 as well.
    Status written = [&] {
        FileSizeLimit limit(10);
        return replacement->write(std::string(4096, 'n'));
    }();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, EFBIG);
    EXPECT_FALSE(replacement->commit()) << "a failed replacement is spent";
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"tarvex.bin"});
}

TEST(Files, AReplacementDroppedBeforeItsCommitLeavesNothing) {
    ScratchDirectory scratch;
    std::string path = scratch.file("tarvex.tvm");
    writeBytes(path, {'o', 'l', 'd'});
    {
        // The scope ends without a commit, so the destructor has to remove the new file. Until
        // then the directory holds both files and the old content stays under its name.
        Result<files::Replacement> replacement = files::beginReplacement(path);
        ASSERT_TRUE(replacement);
        ASSERT_TRUE(replacement->write("half"));
        EXPECT_EQ(scratch.names().size(), 2u) << "the new file is written beside the old one";
    }
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"tarvex.tvm"});

    Result<files::Replacement> replacement = files::beginReplacement(path);
    ASSERT_TRUE(replacement);
    // Several writes add up to one content, which takes the old file's place only at the commit.
    ASSERT_TRUE(replacement->write("one "));
    ASSERT_TRUE(replacement->write("two"));
    ASSERT_TRUE(replacement->commit());
    EXPECT_EQ(readText(path), "one two");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"tarvex.tvm"});
}

TEST(Files, AnExclusiveLockHasOneHolderAtATime) {
    ScratchDirectory scratch;
    std::string path = scratch.file("tarvex.lock");
    {
        Result<files::FileDescriptor> first = files::lockExclusively(path);
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_EQ(modeOf(path), 0600u);
        // The second attempt comes from the same process and must still fail at once. An fcntl
        // record lock would let it through, since such locks do not conflict within one process.
        Result<files::FileDescriptor> second = files::lockExclusively(path);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().code, EWOULDBLOCK);
    }
    EXPECT_TRUE(files::lockExclusively(path)) << "the lock goes with its holder";

    // A symbolic link is refused with ELOOP even though it points to a lock file that exists and
    // is free.
    std::string link = scratch.file("linked.lock");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    Result<files::FileDescriptor> throughLink = files::lockExclusively(link);
    ASSERT_FALSE(throughLink);
    EXPECT_EQ(throughLink.error().code, ELOOP);
}

TEST(Files, AnAppendThatFailsPartWayIsCutBack) {
    ScratchDirectory scratch;
    std::string path = scratch.file("tarvex.log");
    ASSERT_TRUE(files::appendToFile(path, "one\r\n"));
    EXPECT_EQ(modeOf(path), 0600u);
    // The file holds 5 bytes and may grow to 8, so only "two" of the second line fits. Those 3
    // bytes must be cut off again, or the next append would follow a torn line.
    Status cut = [&] {
        FileSizeLimit limit(8);
        return files::appendToFile(path, "two two two\r\n");
    }();
    EXPECT_FALSE(cut);
    EXPECT_EQ(readText(path), "one\r\n");
    ASSERT_TRUE(files::appendToFile(path, "three\r\n"));
    EXPECT_EQ(readText(path), "one\r\nthree\r\n");
}

TEST(Files, MovingAsideNeverReplacesAnEarlierCopy) {
    ScratchDirectory scratch;
    std::string path = scratch.file("tarvex.bin");
    // Each pass recreates the file and moves it again, so every name tried before is already
    // taken: first the plain suffix, then -2, then -3.
    for (const char* expected : {"tarvex.bin.damaged", "tarvex.bin.damaged-2", "tarvex.bin.damaged-3"}) {
        writeBytes(path, {'x'});
        Result<std::string> moved = files::moveAside(path, ".damaged");
        ASSERT_TRUE(moved);
        EXPECT_EQ(*moved, scratch.file(expected));
    }
    // The last pass moved the file away and nothing recreated it, so there is nothing left to
    // move.
    Result<std::string> missing = files::moveAside(path, ".damaged");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(Files, OnlyTemporariesOfTheNamedFileAreRemoved) {
    ScratchDirectory scratch;
    // A temporary is a dot, the file's name, another dot and exactly six letters or digits, so the
    // first two match. The rest fail by length (three or seven), by the hyphen, by belonging to
    // another file, or by the missing leading dot.
    const char* names[] = {".tarvex.bin.a1B2c3", ".tarvex.bin.XXXXXX",  "tarvex.bin",
                           ".tarvex.bin.abc",    ".tarvex.bin.a1B2c3d", ".tarvex.tvm.a1B2c3",
                           "tarvex.bin.a1B2c3",  ".tarvex.bin.a-B2c3"};
    for (const char* name : names)
        writeBytes(scratch.file(name), {'x'});
    EXPECT_EQ(files::removeStaleTemporaries(scratch.path(), "tarvex.bin"), 2);
    EXPECT_EQ(scratch.names(),
              (std::vector<std::string>{".tarvex.bin.a-B2c3", ".tarvex.bin.a1B2c3d", ".tarvex.bin.abc",
                                        ".tarvex.tvm.a1B2c3", "tarvex.bin", "tarvex.bin.a1B2c3"}));
}

TEST(Files, PrivateDirectoriesAre0700WhateverTheUmask) {
    ScratchDirectory scratch;
    // Without a mask, only the mode asked for by the code can make the directories private. The
    // mask is restored before the first check that could leave the test.
    mode_t oldMask = ::umask(0);
    std::string nested = scratch.file("a/b/c");
    // The trailing slash must not get in the way, and the checks below cover the outermost new
    // directory as well as the innermost.
    Status made = files::makePrivateDirectory(nested + "/");
    ::umask(oldMask);
    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(scratch.file("a")), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);
    writeBytes(scratch.file("plain"), {'x'});
    Status onFile = files::makePrivateDirectory(scratch.file("plain/sub"));
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error().code, ENOTDIR);
}

} // namespace
} // namespace tarv::test
