// The flow's failure paths and pieces, through the unattended front end.
#include "setup/app/unattended_front_end.h"
#include "setup/flow/destination_path.h"
#include "setup/flow/initial_password.h"
#include "setup/flow/install_flow.h"
#include "setup/flow/manifest.h"
#include "setup/flow/uninstall.h"

#include "platform/core/files.h"
#include "platform/core/password_hash.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tarv::test {

using namespace tarv::setup;
namespace {

namespace fs = std::filesystem;

// Stands in for the meter library: a test sets whether loading succeeds, then reads back the path
// asked for and the number of releases. The path is noted even when the load is made to fail.
class StubMeter final : public MeterLibrary {
  public:
    bool loadable = true;
    std::string loadedFrom;
    int releases = 0;
    bool load(const std::string& path) override {
        loadedFrom = path;
        return loadable;
    }
    void release() override { ++releases; }
};

// Makes no groups and adds nothing to the manifest. Runs with it still end as Installed, so a
// false return here does not fail the flow.
class NoGroups final : public ProgramGroupCreator {
  public:
    bool createGroups(const SetupInfo&, const WelcomeAnswer&, Manifest&) override { return false; }
};

// Copies fail as told for a file name, a number of times.
class FaultySystem final : public InstallSystem {
  public:
    // A bare file name, compared with the end of the destination path after a slash: "b.txt"
    // matches "/dest/bin/b.txt" but not "/dest/ab.txt". While it is empty, every copy is a real
    // one.
    std::string failing;
    CopyResult failure = CopyResult::DestinationFailed;
    // Counts down with each failure dealt out; at zero the same file is copied normally again, so
    // a value of 1 fails the first try only.
    int failures = 0;
    CopyResult copyFile(const std::string& from, const std::string& to) override {
        if (!failing.empty() && to.ends_with("/" + failing) && failures > 0) {
            --failures;
            return failure;
        }
        return InstallSystem::copyFile(from, to);
    }
};

// Creates the parent directories first, so tests can name nested files that have no directory yet.
void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    tarv::test::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// One scratch disk, destination and data directory with the parts a flow needs. It is kept apart
// from the gtest fixture so that a table-driven test can build a fresh one for each row.
struct FlowRig {
    FlowRig() {
        // The third field of a file line is the number of its directory under [Dirs]: a.txt goes
        // to 1, the destination itself, and b.txt to 2, its bin directory. The sources are laid
        // out the same way below.
        write(source("SETUP.INF"), "[Application]\nAppName=T\nSpaceNeeded=0\n[Dirs]\n1=.\n2=bin\n"
                                   "[Files]\nA,a.txt,1,1,n\nB,b.txt,2,1,n\n");
        write(source("a.txt"), "a");
        write(source("bin/b.txt"), "b");
    }
    std::string source(const std::string& name = "") const { return scratch.file("disk/" + name); }
    std::string destination() const { return scratch.file("dest"); }
    // The list of installations outlives a single run, which is how a later run in the same rig
    // learns of an earlier destination.
    std::string installations() const { return scratch.file("data/tarvex-setup.installations"); }

    // Front end and flow are new for each run, but the streams, the system, the meter and the
    // files on disk are shared. Text from several runs therefore piles up in out and err unless a
    // test clears them.
    FlowOutcome run(WelcomeAnswer answer) {
        UnattendedFrontEnd frontEnd({std::move(answer), {}}, out, err);
        InstallFlow flow(frontEnd, system, meter, groups, passwords,
                         {source(), scratch.file("system"), false, installations()});
        return flow.run();
    }
    // The fourth field is the initial password; left empty, none is set.
    FlowOutcome run() { return run({destination(), false, false, "", ""}); }

    // Must stay above passwords: members are initialised in the order of their declaration, and
    // the initialiser of passwords asks scratch for a path.
    tarv::test::ScratchDirectory scratch;
    std::ostringstream out, err;
    FaultySystem system;
    StubMeter meter;
    NoGroups groups;
    InitialPasswordStore passwords{scratch.file("data")};
};

class Flow : public ::testing::Test, public FlowRig {};

TEST_F(Flow, InstallsAndRecordsWhatItMade) {
    EXPECT_EQ(run(), FlowOutcome::Installed) << err.str();
    EXPECT_EQ(meter.loadedFrom, source("libmeter.so"));
    EXPECT_EQ(meter.releases, 1);
    // The destination appears twice because it is announced once as the root of the tree and once
    // as directory 1, which is "." and resolves to the same path.
    EXPECT_EQ(out.str(), "Creating destination directory tree...\n  " + destination() + "\n  " +
                             destination() + "\n  " + destination() +
                             "/bin\nCopying files...\n  A\n  B\n"
                             "Setup has installed Tarvex Plus successfully.\n");
    Result<std::string> text = files::readFile(destination() + "/tarvex-setup.manifest");
    ASSERT_TRUE(text);
    Result<Manifest> manifest = Manifest::parse(*text);
    ASSERT_TRUE(manifest);
    std::vector<std::string> paths;
    for (const ManifestEntry& entry : manifest->entries())
        paths.push_back(entry.path);
    // The manifest holds the destination only once although it was printed twice. Directories come
    // before the files in them, and the manifest does not list itself.
    EXPECT_EQ(paths, (std::vector<std::string>{destination(), destination() + "/bin",
                                               destination() + "/a.txt", destination() + "/bin/b.txt"}));
}

TEST_F(Flow, FailuresEndWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(FlowRig&)> arrange;
        const char* message;
    };
    // Each row changes a fresh rig before the run. The message is only a part of the error text to
    // be found, since the front end may print more around it.
    const Case cases[] = {
        {"no meter", [](FlowRig& f) { f.meter.loadable = false; },
         "Setup cannot find the METER.DLL file. Please verify the distribution diskette."},
        {"no SETUP.INF", [](FlowRig& f) { fs::remove(f.source("SETUP.INF")); },
         "The /SETUP.INF file cannot be found. Please verify the distribution diskette."},
        {"bad SETUP.INF", [](FlowRig& f) { write(f.source("SETUP.INF"), "[Dirs]\n1=../up\n"); },
         "SETUP.INF, line 2: the directory path \"../up\" goes up with \"..\"; it must lie inside the "
         "destination directory."},
        {"destination cannot be created", [](FlowRig& f) { write(f.destination(), "a file in the way"); },
         "The /dest directory cannot be created. Enter another directory or try another drive."},
        {"destination file cannot be created",
         [](FlowRig& f) {
             // One failure is enough to end the run, because the unattended front end does not try
             // again.
             f.system.failing = "b.txt";
             f.system.failures = 1;
         },
         "Cannot create destination file. Try again or cancel Setup."},
        {"destination name taken by a directory",
         [](FlowRig& f) { fs::create_directories(f.destination() + "/bin/b.txt"); },
         "Cannot create destination file. Try again or cancel Setup."},
        {"a shipped manifest",
         [](FlowRig& f) {
             // Leaves out the bin directory and b.txt, so the only thing wrong with this disk is
             // the second file's name, which would collide with the record that Setup writes.
             write(f.source("SETUP.INF"), "[Application]\nAppName=T\n[Dirs]\n1=.\n[Files]\n"
                                          "A,a.txt,1,1,n\nM,tarvex-setup.manifest,1,1,n\n");
             write(f.source("tarvex-setup.manifest"), "tarvex-setup-manifest 1\nfile 0 /elsewhere\n");
         },
         "SETUP.INF lists a file named tarvex-setup.manifest, which is the name of Setup's own record. "
         "Please verify the distribution diskette."},
        {"no memory for the copy",
         [](FlowRig& f) {
             f.system.failing = "a.txt";
             // Replaces the default DestinationFailed, so the same faulty copy has to lead to a
             // different message.
             f.system.failure = CopyResult::NoMemory;
             f.system.failures = 1;
         },
         "Insufficient memory to copy file. Close another application or cancel Setup."},
        {"source missing", [](FlowRig& f) { fs::remove(f.source("bin/b.txt")); },
         "Setup needs the following disk:"},
    };
    for (const Case& c : cases) {
        FlowRig fresh;
        c.arrange(fresh);
        FlowOutcome outcome = fresh.run();
        // The rows end in different ways, some cancelled and some failed, so only success is ruled
        // out.
        EXPECT_NE(outcome, FlowOutcome::Installed) << c.name;
        std::string text = fresh.err.str();
        // Paths in the texts are the scratch directory's.
        for (std::string root = fresh.scratch.file("disk"); text.find(root) != std::string::npos;)
            text.replace(text.find(root), root.size(), "");
        // The disk directory lies inside the scratch directory and had to be cut out first. In the
        // other order "/SETUP.INF" would be left as "/disk/SETUP.INF" and the expected text would
        // not be found.
        for (std::string root = fresh.scratch.path(); text.find(root) != std::string::npos;)
            text.replace(text.find(root), root.size(), "");
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    }
}

// Only the beginning of the information file counts, however long the file is.
TEST_F(Flow, ALongInformationFileEndedEarlyIsRead) {
    // Two mebibytes of semicolons follow the [End] line. They must neither make the file too large
    // to accept nor change what was read before them.
    write(source("SETUP.INF"), "[Application]\nAppName=T\n[Dirs]\n1=.\n[Files]\nA,a.txt,1,1,n\n[End]\n" +
                                   std::string(2 << 20, ';'));
    EXPECT_EQ(run(), FlowOutcome::Installed) << err.str();
    EXPECT_TRUE(fs::exists(destination() + "/a.txt"));
}

// A copy replaces the file that was there, never writes into it: whoever has the old one open
// (a running program, a mapped library) keeps it, and the source is never cut short by a
// destination that turns out to be the source itself.
TEST_F(Flow, ACopyReplacesTheOldFileWholeAndNeverCutsItsSource) {
    ASSERT_EQ(run(), FlowOutcome::Installed) << err.str();
    // Opened before the second run, so this descriptor belongs to the first a.txt and goes on
    // showing what became of it after the path has a new file.
    Result<files::FileDescriptor> held = files::openForReading(destination() + "/a.txt");
    ASSERT_TRUE(held);
    write(source("a.txt"), "a, version 2");
    ASSERT_EQ(run(), FlowOutcome::Installed) << err.str();
    EXPECT_EQ(tarv::test::readText(destination() + "/a.txt"), "a, version 2");
    char old[16] = {};
    // The old file is one byte long. A copy written into it would make this read return 12, the
    // length of "a, version 2".
    EXPECT_EQ(::pread(held->get(), old, sizeof old, 0), 1);
    EXPECT_EQ(std::string(old), "a");

    // One installation at a time: the first goes before the source itself is the destination.
    std::ostringstream removed;
    // Passing the list of installations takes the destination off it; without that the next run,
    // which goes elsewhere, would be refused.
    ASSERT_EQ(uninstall(destination(), {}, removed, removed, installations()), 0) << removed.str();
    // Source and destination are now the same directory, so each file is copied onto itself.
    // Opening the destination for writing with truncation would empty the source before it was
    // read.
    EXPECT_EQ(run({scratch.file("disk"), false, false, "", ""}), FlowOutcome::Installed) << err.str();
    EXPECT_EQ(tarv::test::readText(source("a.txt")), "a, version 2");
    EXPECT_EQ(tarv::test::readText(source("bin/b.txt")), "b");
    // Looks at the top directory only, not into bin. None of the files expected there begins with
    // a dot, so a name that does is taken for a leftover of copying.
    for (const auto& entry : fs::directory_iterator(scratch.file("disk")))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary is left: " << entry.path();
}

// The space is that of the file system the destination would be on, however the path is wrong;
// what is wrong with the path is for the directory step to say.
TEST_F(Flow, ADestinationThatCannotBeDirectoryIsReportedAsSuch) {
    // The rig's own file asks for no space. Here some is needed, so the space step has to cope
    // with a path that cannot exist.
    write(source("SETUP.INF"),
          "[Application]\nAppName=T\nSpaceNeeded=1\n[Dirs]\n1=.\n[Files]\nA,a.txt,1,1,n\n");
    write(destination(), "a file where a directory goes");
    // One and two levels below a plain file: neither the path nor, in the second case, its parent
    // can be looked up.
    for (const std::string& typed : {destination() + "/sub", destination() + "/sub/deeper"}) {
        // These hide the rig's streams, so that each path is compared with the text of its own run
        // alone.
        std::ostringstream out, err;
        UnattendedFrontEnd frontEnd({{typed, false, false, "", ""}, {}}, out, err);
        InstallFlow flow(frontEnd, system, meter, groups, passwords,
                         {source(), scratch.file("system"), false, installations()});
        EXPECT_EQ(flow.run(), FlowOutcome::Cancelled) << typed;
        // Compared whole: a complaint about space before or after this message would fail the
        // test.
        EXPECT_EQ(err.str(),
                  "setup: The " + typed +
                      " directory cannot be created. Enter another directory or try another drive.\n")
            << typed;
    }
}

// Files are copied in the order of SETUP.INF, so a.txt is already in place when b.txt fails.
TEST_F(Flow, ACancelledCopyKeepsWhatWasCopied) {
    system.failing = "b.txt";
    system.failures = 1;
    // The unattended front end cancels; the dialogs' Retry is a second try of the same file.
    EXPECT_EQ(run(), FlowOutcome::Failed);
    EXPECT_NE(err.str().find("Tarvex Plus has not been successfully installed."), std::string::npos);
    // What was copied stays, and is listed for uninstalling.
    EXPECT_TRUE(fs::exists(destination() + "/a.txt"));
    EXPECT_TRUE(fs::exists(destination() + "/tarvex-setup.manifest"));
}

TEST_F(Flow, TheInitialPasswordIsKeptHashed) {
    EXPECT_EQ(run({destination(), false, false, "s3cret", ""}), FlowOutcome::Installed) << err.str();
    std::string path = scratch.file("data/tarvex.ud1");
    Result<std::string> record = files::readFile(path);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->size(), password::kRecordSize);
    // The record has a fixed size and must not hold the password's characters anywhere, padding
    // included.
    EXPECT_EQ(record->find("s3cret"), std::string::npos);
    // Decoding the record and then matching the password proves that what was stored can be used
    // later, not merely that it is unreadable.
    std::optional<std::string> hashed = password::decodeRecord(*record);
    ASSERT_TRUE(hashed);
    EXPECT_TRUE(password::matches("s3cret", *hashed));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the owner may read or write the record; the directory around it is checked below and is
    // closed to everyone else as well.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    struct stat directory {};
    ASSERT_EQ(::stat(scratch.file("data").c_str(), &directory), 0);
    EXPECT_EQ(directory.st_mode & 0777, 0700u);

    // Installing again without a password leaves the file as it is.
    std::ostringstream again;
    UnattendedFrontEnd frontEnd({{destination(), false, false, "", ""}, {}}, again, again);
    InstallFlow flow(frontEnd, system, meter, groups, passwords,
                     {source(), scratch.file("system"), false, installations()});
    EXPECT_EQ(flow.run(), FlowOutcome::Installed);
    // The whole record is compared, so storing an empty password or hashing the old one into a
    // different record would both be noticed.
    EXPECT_EQ(*files::readFile(path), *record);
}

TEST_F(Flow, UninstallKeepsWhatChangedAndWhatTheUserAdded) {
    ASSERT_EQ(run(), FlowOutcome::Installed);
    // The manifest holds a digest of each file taken at installation. The new text no longer
    // matches it, which marks the file as the user's.
    write(destination() + "/bin/b.txt", "changed by the user");
    // Never listed in the manifest, so uninstalling has no reason to touch it; it also keeps the
    // destination directory from becoming empty.
    write(destination() + "/mine.txt", "the user's own");
    std::ostringstream removedOut, removedErr;
    // Files that are kept do not count as a failure: the result is still 0, and the manifest goes
    // although b.txt stays.
    EXPECT_EQ(uninstall(destination(), {}, removedOut, removedErr), 0) << removedErr.str();
    EXPECT_FALSE(fs::exists(destination() + "/a.txt"));
    EXPECT_FALSE(fs::exists(destination() + "/tarvex-setup.manifest"));
    EXPECT_EQ(tarv::test::readText(destination() + "/bin/b.txt"), "changed by the user");
    EXPECT_TRUE(fs::exists(destination() + "/mine.txt"));
    EXPECT_NE(
        removedOut.str().find("kept (changed or not empty since setup) " + destination() + "/bin/b.txt"),
        std::string::npos);
    std::ostringstream none, noneErr;
    // There is no manifest to work from in a directory that does not exist, and that is an error.
    EXPECT_EQ(uninstall(scratch.file("nothing"), {}, none, noneErr), 1);
}

// The manifest is a file in the destination: what it lists is removed only where setup puts
// things, however the path reaches it.
TEST_F(Flow, UninstallRemovesNothingOutsideItsPlaces) {
    ASSERT_EQ(run({destination(), false, false, "s3cret", ""}), FlowOutcome::Installed) << err.str();
    write(scratch.file("elsewhere/victim"), "the user's");
    fs::create_symlink(scratch.file("elsewhere"), destination() + "/link");
    // The real manifest is read, given further entries and written back, so it is well formed and
    // only the places it names are wrong.
    Result<Manifest> manifest = Manifest::parse(*files::readFile(destination() + "/tarvex-setup.manifest"));
    ASSERT_TRUE(manifest);
    // Beside the destination, with its name as a prefix: still outside it.
    write(scratch.file("dest2/x"), "another program's");
    write(scratch.file("dest-old/x"), "an older copy's");
    // Five ways out: a plain path elsewhere, one through a link inside the destination, one
    // through "..", and two neighbours whose names start like the destination's. The last two
    // would pass a test that compared the beginning of the string without the slash.
    const std::string outside[] = {scratch.file("elsewhere/victim"), destination() + "/link/victim",
                                   destination() + "/../elsewhere/victim", scratch.file("dest2/x"),
                                   scratch.file("dest-old/x")};
    for (const std::string& path : outside)
        ASSERT_TRUE(manifest->addFile(path));
    // Adding the files above recorded their present digests, so they count as unchanged and only
    // the check of the place can save them. A directory outside is listed here as well.
    manifest->addDirectory(scratch.file("elsewhere"));
    ASSERT_TRUE(files::writeFileAtomically(destination() + "/tarvex-setup.manifest", manifest->serialise()));

    std::ostringstream removedOut, removedErr;
    // The data directory is passed as a further place that setup installs into, which lets the
    // password file go. The refused entries turn the result into 1, yet the remaining entries are
    // still worked through.
    EXPECT_EQ(uninstall(destination(), {scratch.file("data")}, removedOut, removedErr), 1);
    for (const std::string& path : outside)
        EXPECT_TRUE(fs::exists(path)) << path;
    // The message gives the path as the manifest has it, with the link or the ".." unresolved.
    for (const std::string& path : outside)
        EXPECT_NE(removedErr.str().find("outside the places setup installs into: " + path), std::string::npos)
            << removedErr.str();
    // What lies in its places goes: the files, the password in the data directory.
    EXPECT_FALSE(fs::exists(destination() + "/a.txt"));
    EXPECT_FALSE(fs::exists(destination() + "/bin"));
    EXPECT_FALSE(fs::exists(scratch.file("data/tarvex.ud1")));
}

// A link below the destination would carry the copy out of it: such a destination is refused
// before anything is copied, and a link that turns up later fails the copy itself.
TEST_F(Flow, NothingIsWrittenThroughALinkBelowTheDestination) {
    // Has the same name as a file on the disk, so a copy that followed the link would overwrite
    // it.
    write(scratch.file("elsewhere/b.txt"), "precious");
    fs::create_directories(destination());
    fs::create_directory_symlink(scratch.file("elsewhere"), destination() + "/bin");
    EXPECT_EQ(run(), FlowOutcome::Cancelled);
    EXPECT_NE(err.str().find("The " + destination() +
                             "/bin directory is a symbolic link; Setup installs nothing through one."),
              std::string::npos)
        << err.str();
    EXPECT_EQ(tarv::test::readText(scratch.file("elsewhere/b.txt")), "precious");
    // a.txt would not have passed through the link at all. That it is absent shows the whole tree
    // is checked before the first copy.
    EXPECT_FALSE(fs::exists(destination() + "/a.txt"));

    // Calls the system directly, past the flow's own check, as when the link appears only after
    // that check was made.
    InstallSystem beneath;
    beneath.keepWritesBeneath(destination());
    EXPECT_EQ(beneath.copyFile(source("bin/b.txt"), destination() + "/bin/b.txt"),
              CopyResult::DestinationFailed);
    EXPECT_FALSE(beneath.makeDirectory(destination() + "/bin/new"));
    EXPECT_EQ(tarv::test::readText(scratch.file("elsewhere/b.txt")), "precious");
    EXPECT_FALSE(fs::exists(scratch.file("elsewhere/new")));
    // The destination itself, and what leads to it, may be links: they are the user's choice.
    fs::create_directory_symlink(destination(), scratch.file("alias"));
    // Removes the link itself and leaves the directory it points to alone, so the next run can
    // create a real bin.
    fs::remove(destination() + "/bin");
    EXPECT_EQ(run({scratch.file("alias"), false, false, "", ""}), FlowOutcome::Installed) << err.str();
    EXPECT_EQ(tarv::test::readText(destination() + "/bin/b.txt"), "b");
}

// An executable source is a program, whatever else its mode allows.
TEST(InstalledMode, ProgramsAndLibrariesTakeRwxrxrxOthersRwrrLessTheUmask) {
    tarv::test::ScratchDirectory scratch;
    struct Case {
        const char* name;
        mode_t source;
        mode_t umask;
        mode_t installed;
    } cases[] = {
        {"tarvex", 0777, 022, 0755},         {"tarvex", 0700, 022, 0755},
        {"tarvex", 0755, 077, 0700},         {"help.html", 0777, 022, 0755},
        {"help.html", 0666, 022, 0644},      {"help.html", 0600, 022, 0644},
        {"help.html", 0644, 027, 0640},      {"libtarvui.so", 0644, 022, 0755},
        {"libtarvui.so.1", 0600, 002, 0755},
    };
    // The umask belongs to the whole process, so it is saved here and put back after the loop for
    // the tests that follow.
    const mode_t saved = ::umask(022);
    InstallSystem system;
    for (const Case& c : cases) {
        const std::string from = scratch.file(std::string("source-") + c.name);
        const std::string to = scratch.file(c.name);
        write(from, "x");
        // Sets the source mode exactly; the mode given at creation would depend on the umask the
        // previous row left behind.
        ASSERT_EQ(::chmod(from.c_str(), c.source), 0);
        ::umask(c.umask);
        ASSERT_EQ(system.copyFile(from, to), CopyResult::Copied) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(to.c_str(), &info), 0);
        // The mask includes the set-user-ID, set-group-ID and sticky bits, which must all be clear
        // on the installed file.
        EXPECT_EQ(info.st_mode & 07777, c.installed)
            << c.name << " from " << std::oct << c.source << " under " << c.umask;
        // Several rows share a name, and each must start without an older installed file.
        fs::remove(to);
    }
    ::umask(saved);
}

// The menu and autostart entries and the initial password have one name for every destination:
// a second destination waits until the first is removed, and the first stays whole.
TEST_F(Flow, ASecondDestinationIsRefusedWhileTheFirstHoldsAnInstallation) {
    ASSERT_EQ(run({destination(), false, false, "s3cret", ""}), FlowOutcome::Installed) << err.str();
    const std::string password = *files::readFile(scratch.file("data/tarvex.ud1"));
    const std::string second = scratch.file("dest2");
    // Clears the text so far, since the refusal is compared in full below.
    err.str("");
    EXPECT_EQ(run({second, false, false, "other", ""}), FlowOutcome::Cancelled);
    EXPECT_EQ(err.str(), "setup: Tarvex Plus is already installed in " + destination() +
                             ". Remove it first (setup --uninstall " + destination() +
                             ") or install into that directory again.\n");
    // The refusal comes before the directory step and before the password is stored: nothing of
    // the second destination exists and the first one's record is unchanged.
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(*files::readFile(scratch.file("data/tarvex.ud1")), password);
    EXPECT_EQ(run(), FlowOutcome::Installed) << "the same destination again";

    std::ostringstream removed;
    // Given the list of installations, this also strikes out the first destination, and the second
    // is then accepted.
    ASSERT_EQ(uninstall(destination(), {scratch.file("data")}, removed, removed, installations()), 0)
        << removed.str();
    EXPECT_EQ(run({second, false, false, "", ""}), FlowOutcome::Installed) << err.str();
    // A first destination removed by hand holds no installation: it is not in the way.
    fs::remove_all(second);
    EXPECT_EQ(run(), FlowOutcome::Installed) << err.str();
}

TEST(Manifest, RoundTripAndDamage) {
    tarv::test::ScratchDirectory scratch;
    write(scratch.file("a"), "x");
    Manifest manifest;
    // A manifest is text with one entry to a line and spaces between the fields, so a newline, a
    // space or a percent sign in a path has to survive being written and read. The directory need
    // not exist to be listed.
    manifest.addDirectory(scratch.file("dir with\nnewline and 100%"));
    // The file does have to exist, because its digest is taken as it is added; the parsed entry is
    // compared with that digest below.
    ASSERT_TRUE(manifest.addFile(scratch.file("a")));
    Result<Manifest> parsed = Manifest::parse(manifest.serialise());
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->entries().size(), 2u);
    EXPECT_EQ(parsed->entries()[0].path, scratch.file("dir with\nnewline and 100%"));
    EXPECT_EQ(parsed->entries()[1].digest, *fileDigest(scratch.file("a")));
    // In turn: no header, another format version, a digest that is not a number, and an unknown
    // kind of entry. Each makes the whole manifest invalid rather than being skipped.
    for (const char* damaged : {"", "tarvex-setup-manifest 2\n", "tarvex-setup-manifest 1\nfile zz /x\n",
                                "tarvex-setup-manifest 1\nwhat /x\n"})
        EXPECT_FALSE(Manifest::parse(damaged)) << damaged;
}

// The working and home directories are arguments, so the results do not depend on the environment.
// Only "~" alone or before a slash means home; "~other" is an ordinary name. A ".." at the root
// stays there, so "../../.." from /work ends at "/".
TEST(DestinationPath, Qualifies) {
    const struct {
        const char* typed;
        const char* qualified;
    } cases[] = {
        {"tarvex", "/work/tarvex"},
        {"./a/../b", "/work/b"},
        {"/opt//x/", "/opt/x"},
        {"~/tarvex", "/home/u/tarvex"},
        {"~", "/home/u"},
        {"~other", "/work/~other"},
        {"/..", "/"},
        {"", "/work"},
        {"../../..", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qualifyDirectory(c.typed, "/work", "/home/u"), c.qualified) << c.typed;
}

// A path of "." adds nothing, so the file lies directly in the given directory, whether or not
// that ends in a slash.
TEST(SourcePath, OneSlashBetweenDirectoryAndTheRest) {
    const struct {
        const char* directory;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/media/a/", "BIN", "/media/a/BIN/x"},
        {"/media/a", "BIN", "/media/a/BIN/x"},
        {"/media/a/disk2/", ".", "/media/a/disk2/x"},
        {"/media/a/disk2", ".", "/media/a/disk2/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sourcePath(c.directory, c.path, "x"), c.expected) << c.directory;
}

// The MS-DOS COMPRESS format with every byte a literal: flag byte 0xFF, then eight bytes.
std::string szdd(const std::string& data) {
    std::string file("SZDD\x88\xF0\x27\x33", 8);
    file += 'A';
    file += '_';
    // The unpacked length is written lowest byte first: the 45 bytes of the test's text become 2D
    // 00 00 00.
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        file += static_cast<char>((length >> (8 * i)) & 0xFF);
    for (std::size_t i = 0; i < data.size(); i += 8) {
        file += '\xFF';
        // The last group may be shorter than its flag byte promises, as substr stops at the end of
        // the data. For 45 bytes there are five full groups and one of five.
        file += data.substr(i, 8);
    }
    return file;
}

// Neither name has an extension to go by, so the choice between expanding and copying must come
// from the file's contents. A missing source gives false.
TEST(SharedLibraries, ExpandedWhenCompressedCopiedOtherwise) {
    tarv::test::ScratchDirectory scratch;
    std::string payload = "shared library bytes, more than eight of them";
    write(scratch.file("packed"), szdd(payload));
    write(scratch.file("plain"), payload);
    InstallSystem system;
    ASSERT_TRUE(system.copyExpanded(scratch.file("packed"), scratch.file("out1")));
    EXPECT_EQ(tarv::test::readText(scratch.file("out1")), payload);
    ASSERT_TRUE(system.copyExpanded(scratch.file("plain"), scratch.file("out2")));
    EXPECT_EQ(tarv::test::readText(scratch.file("out2")), payload);
    EXPECT_FALSE(system.copyExpanded(scratch.file("absent"), scratch.file("out3")));
}

} // namespace
} // namespace tarv::test
