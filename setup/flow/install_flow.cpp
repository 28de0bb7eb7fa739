/*
 * Carries out an installation from loading the meter library to the closing message. The flow runs
 * in one direction: prepare, chooseDestination, copyInto, finish; only the choice of a destination
 * is repeated until it succeeds or the user cancels. The steps share m_info, the parsed
 * information file, m_source, the directory files are currently taken from, and m_manifest, which
 * gathers what was made until writeManifest saves it. The meter library is loaded before the
 * progress dialog is created and released after it is destroyed, on each path that got that far.
 * Questions and reports go through the FrontEnd, so the same steps serve the dialogs and the
 * unattended mode.
 */
#include "setup/flow/install_flow.h"

#include "platform/core/files.h"
#include "platform/ui/ui.h"
#include "setup/flow/setup_strings.h"

#include <cerrno>

namespace tarv::setup {

namespace {

constexpr unsigned kNoticeStyle = ui::MB_OK | ui::MB_ICONINFORMATION | ui::MB_TASKMODAL;

std::string withSlash(std::string directory) {
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    return directory;
}

} // namespace

// The destructors of the implementing classes call these, so each interface needs a definition
// even where it has nothing to clean up.
MeterLibrary::~MeterLibrary() = default;
ProgramGroupCreator::~ProgramGroupCreator() = default;
PasswordStore::~PasswordStore() = default;
FrontEnd::~FrontEnd() = default;

// Also builds the target path in copyOneFile, so a file has the same place below the source as
// below the destination. For "." or an empty directory the name is joined directly, without a "."
// element in the path.
std::string sourcePath(std::string_view sourceDirectory, std::string_view directoryPath,
                       std::string_view name) {
    std::string directory(sourceDirectory);
    if (directoryPath != "." && !directoryPath.empty())
        directory = files::joinPath(directory, directoryPath);
    return files::joinPath(directory, name);
}

// m_source is made from m_settings, because settings has been moved from by then. This needs
// m_settings to be declared before m_source in the class, as members are initialised in that
// order.
InstallFlow::InstallFlow(FrontEnd& frontEnd, InstallSystem& system, MeterLibrary& meter,
                         ProgramGroupCreator& groups, PasswordStore& passwords, FlowSettings settings)
    : m_frontEnd(frontEnd), m_system(system), m_meter(meter), m_groups(groups), m_passwords(passwords),
      m_settings(std::move(settings)), m_source(withSlash(m_settings.sourceDirectory)) {}

// Every box of the flow goes out through here. The returned button matters only to the retry and
// cancel questions.
int InstallFlow::box(int number, std::string text, unsigned style, BoxOwner owner, std::string_view caption) {
    SetupBox setupBox;
    setupBox.number = number;
    setupBox.text = std::move(text);
    setupBox.caption = std::string(caption);
    setupBox.style = style;
    setupBox.owner = owner;
    return m_frontEnd.message(setupBox);
}

// Each step reports its own failure to the user, so run only translates the results. A false from
// prepare or copyInto means that the meter library has already been dealt with there.
FlowOutcome InstallFlow::run() {
    if (!prepare())
        return FlowOutcome::Failed;
    std::optional<WelcomeAnswer> answer = chooseDestination();
    // Cancelling the welcome skips copyInto, which would otherwise take down the dialog and the
    // library, so both are done here in the same order.
    if (!answer) {
        m_frontEnd.destroyProgress();
        m_meter.release();
        return FlowOutcome::Cancelled;
    }
    if (!copyInto(answer->destination))
        return FlowOutcome::Failed;
    return finish(*answer);
}

// On success the library stays loaded and the progress dialog exists, which the later steps count
// on. On failure whatever was acquired before is given back, and a box has been shown.
bool InstallFlow::prepare() {
    if (!m_meter.load(files::joinPath(m_source, kMeterLibraryName))) {
        box(IDS_NO_METER, std::string(setupString(IDS_NO_METER)), kNoticeStyle);
        return false;
    }
    // Comes before createProgress, since the dialogs take their captions from the information read
    // here. It has shown its own box when it returns false.
    if (!readSetupInfo()) {
        m_meter.release();
        return false;
    }
    if (!m_frontEnd.createProgress()) {
        box(IDS_NO_MEMORY, std::string(setupString(IDS_NO_MEMORY)), kNoticeStyle);
        m_meter.release();
        return false;
    }
    return true;
}

// Asks again after each of three refusals: an installation in another directory, too little space,
// or a tree that was not made. The unattended front end answers only once, so there a refusal ends
// the run as cancelled.
std::optional<WelcomeAnswer> InstallFlow::chooseDestination() {
    for (;;) {
        std::optional<WelcomeAnswer> answer = m_frontEnd.welcome();
        if (!answer)
            return std::nullopt;
        if (std::optional<std::string> other = installedElsewhere(answer->destination)) {
            box(0,
                "Tarvex Plus is already installed in " + *other + ".\nRemove it first (setup --uninstall " +
                    *other + ") or install into that directory again.",
                kNoticeStyle);
            continue;
        }
        std::uint64_t needed = m_info.application.spaceNeeded;
        Result<std::uint64_t> available = m_system.freeKilobytes(answer->destination);
        // Space that cannot be determined counts as 0. With 500 needed that is refused; with 0
        // needed it passes, as 0 < 0 is false. Exactly as much as needed is enough.
        std::uint64_t freeKilobytes = available ? *available : 0;
        if (freeKilobytes < needed) {
            // Fills the drive letter of the message with the first character of the path, which is
            // "/" for a fully qualified destination.
            char drive = answer->destination.empty() ? ' ' : answer->destination.front();
            box(IDS_LOW_DISK_SPACE, lowDiskSpaceText(drive, freeKilobytes, needed), kNoticeStyle);
            continue;
        }
        // Set anew for each destination tried, before the first directory is made in it.
        m_system.keepWritesBeneath(answer->destination);
        m_frontEnd.showProgress("Creating destination directory tree...");
        bool created = createDirectoryTree(answer->destination);
        m_frontEnd.hideProgress();
        // A tree that was not made sends the user back even when no space is needed.
        if (created) {
            readEarlierManifest(answer->destination);
            return answer;
        }
    }
}

// Takes the progress dialog and the meter library down whether or not the copy succeeded, so
// finish runs without them. A false covers a cancelled copy too.
bool InstallFlow::copyInto(const std::string& destination) {
    m_frontEnd.showProgress("Copying files...");
    bool copied = copyFiles(destination);
    m_frontEnd.hideProgress();
    m_frontEnd.destroyProgress();
    m_meter.release();
    if (!copied) {
        writeManifest(destination);
        box(IDS_NOT_INSTALLED, std::string(setupString(IDS_NOT_INSTALLED)), kNoticeStyle);
    }
    return copied;
}

// Runs only after every file entry was dealt with. The libraries, the password and the menu groups
// each add to m_manifest, so it is written after them; what is added later would not be recorded.
FlowOutcome InstallFlow::finish(const WelcomeAnswer& answer) {
    m_frontEnd.setBusy(true);
    installSharedLibraries();
    // A password that cannot be stored makes the whole run count as failed, though the files are
    // in place. The manifest is still written, so that they can be removed.
    if (Status stored = m_passwords.store(answer.password, m_manifest); !stored) {
        m_frontEnd.setBusy(false);
        writeManifest(answer.destination);
        box(0, "The initial password cannot be stored.\n" + stored.error().message,
            ui::MB_OK | ui::MB_ICONSTOP | ui::MB_TASKMODAL);
        return FlowOutcome::Failed;
    }
    FlowOutcome outcome = FlowOutcome::Installed;
    int message = IDS_INSTALLED;
    // Failing to add the groups does not undo the installation: it only changes the outcome and
    // the message. When neither group was asked for, the outcome stays Installed.
    if (answer.programGroup || answer.startupGroup) {
        bool added = m_groups.createGroups(m_info, answer, m_manifest);
        outcome = added ? FlowOutcome::InstalledWithGroup : FlowOutcome::InstalledWithoutGroup;
        message = added ? IDS_INSTALLED_WITH_GROUP : IDS_INSTALLED_WITHOUT_GROUP;
    }
    writeManifest(answer.destination);
    box(message, std::string(setupString(message)), kNoticeStyle);
    m_frontEnd.setBusy(false);
    return outcome;
}

// Fills m_info from the information file in m_source. m_info is assigned and the front end told
// only after all checks have passed, so neither sees a refused file.
bool InstallFlow::readSetupInfo() {
    std::string path = files::joinPath(m_source, kSetupInfoName);
    m_frontEnd.setBusy(true);
    // One byte past what is used tells the parser whether the file goes on beyond it.
    Result<std::string> text = m_system.readStart(path, kSetupInfoLimit + 1);
    // A failed read is carried over as the parse error, which is why text has to be tested first
    // below: otherwise the user would get the wrong box.
    Result<SetupInfo> parsed = text ? parseSetupInfo(*text) : Result<SetupInfo>(text.error());
    m_frontEnd.setBusy(false);
    if (!text) {
        if (text.error().code == ENOMEM)
            box(IDS_NO_MEMORY, std::string(setupString(IDS_NO_MEMORY)), kNoticeStyle);
        else
            box(IDS_NO_SETUP_INFO, setupInfoNotFoundText(path), kNoticeStyle);
        return false;
    }
    if (!parsed) {
        box(0, parsed.error().message + ".\nPlease verify the distribution diskette.", kNoticeStyle);
        return false;
    }
    // The manifest in the destination is setup's own: a file of that name from the disk would
    // be taken for the record of what was installed, and uninstalling would remove what it lists.
    for (const FileEntry& file : parsed->files) {
        // Compared by name alone, so the entry is refused in any directory of the table, and even
        // when it is marked to be skipped.
        if (file.fileName == kManifestName) {
            box(0,
                std::string(kSetupInfoName) + " lists a file named " + std::string(kManifestName) +
                    ", which is the name of Setup's own record.\nPlease verify the distribution diskette.",
                kNoticeStyle);
            return false;
        }
    }
    m_info = std::move(*parsed);
    m_frontEnd.setupInfoRead(m_info);
    return true;
}

// Makes the directory and its missing parents, outermost first. With only /opt there, /opt/a/b
// first calls itself for /opt/a, makes and records that, then does the same for /opt/a/b. A
// directory found at the start is not recorded, so uninstalling does not count it as setup's own.
bool InstallFlow::createDirectory(const std::string& path) {
    if (m_system.isDirectory(path))
        return true;
    // Missing parents are made too, so a destination may be typed several levels deep.
    std::string parent = files::directoryOf(path);
    // These tests end the recursion at the top of an absolute or a relative path.
    if (parent != path && parent != "/" && parent != "." && !createDirectory(parent))
        return false;
    // A failed attempt is accepted when the directory is there after all, for example because
    // another program made it in between.
    if (!m_system.makeDirectory(path) && !m_system.isDirectory(path))
        return false;
    m_manifest.addDirectory(path);
    return true;
}

// The meter counts the destination itself plus each listed directory. With three entries the range
// is 4: position 1 after the destination, then 2, 3 and 4.
bool InstallFlow::createDirectoryTree(const std::string& destination) {
    const auto& directories = m_info.directories;
    m_frontEnd.setMeterRange(static_cast<unsigned>(directories.size() + 1));
    m_frontEnd.setMeterPosition(0);
    m_frontEnd.setSecondLine(destination);
    if (!createDirectory(destination)) {
        box(IDS_NO_DIRECTORY, directoryNotCreatedText(destination), kNoticeStyle, BoxOwner::Progress);
        return false;
    }
    m_frontEnd.setMeterPosition(1);
    for (std::size_t i = 0; i < directories.size(); ++i) {
        // No box is shown for this: the false brings the user back to the welcome dialog.
        if (m_frontEnd.cancelConfirmed())
            return false;
        std::string path =
            directories[i].path == "." ? destination : files::joinPath(destination, directories[i].path);
        m_frontEnd.setSecondLine(path);
        // Checked ahead of createDirectory, so that nothing is made along such a path.
        if (std::string link = m_system.linkBeneath(path); !link.empty()) {
            box(0,
                "The " + link + " directory is a symbolic link; Setup installs nothing through one.\n" +
                    "Enter another directory or try another drive.",
                kNoticeStyle, BoxOwner::Progress);
            return false;
        }
        if (!createDirectory(path)) {
            box(IDS_NO_DIRECTORY, directoryNotCreatedText(path), kNoticeStyle, BoxOwner::Progress);
            return false;
        }
        m_frontEnd.setMeterPosition(static_cast<unsigned>(i + 2));
    }
    return true;
}

// True only for Yes. Asked after Cancel in a retry box or the insert-disk dialog; a cancel in the
// progress dialog has been confirmed there already and arrives through cancelConfirmed.
bool InstallFlow::confirmCancel() {
    return box(IDS_CONFIRM_CANCEL, std::string(setupString(IDS_CONFIRM_CANCEL)),
               ui::MB_YESNO | ui::MB_ICONQUESTION, BoxOwner::Progress) == ui::IDYES;
}

// Tries one file until it is copied, skipped or given up; false means that the user confirmed
// cancelling. In the switch below, break leaves only the switch, so the loop starts another try.
bool InstallFlow::copyOneFile(const FileEntry& file, const std::string& destination) {
    const std::string& directoryPath = m_info.findDirectory(file.directory)->path;
    // Built once, outside the loop: a change of disk affects the source and not the target.
    std::string target = sourcePath(destination, directoryPath, file.fileName);
    for (;;) {
        if (m_frontEnd.cancelConfirmed())
            return false;
        // A skipped entry counts as done, so the meter moves on, but nothing is added to the
        // manifest.
        if (file.skip)
            return true;
        // Built on each try: the insert-disk dialog may have changed the source directory.
        std::string source = sourcePath(m_source, directoryPath, file.fileName);
        switch (m_system.copyFile(source, target)) {
        case CopyResult::Copied:
            (void)m_manifest.addFile(target);
            return true;
        case CopyResult::NoMemory:
            // Retry makes the first comparison false, so confirmCancel is not called and the copy
            // is tried again. Cancel followed by No also tries again.
            if (box(IDS_COPY_NO_MEMORY, std::string(setupString(IDS_COPY_NO_MEMORY)),
                    ui::MB_RETRYCANCEL | ui::MB_ICONSTOP, BoxOwner::Progress) == ui::IDCANCEL &&
                confirmCancel())
                return false;
            break;
        case CopyResult::SourceMissing: {
            // The caption says what the box is about; the text is the path alone.
            if (m_settings.showMissingSource)
                box(0, source, ui::MB_OK | ui::MB_SYSTEMMODAL, BoxOwner::Progress,
                    "Cannot find source file: ");
            // A disk number missing from the table still brings up the dialog, with an empty
            // label.
            const DiskEntry* disk = m_info.findDisk(file.disk);
            std::optional<std::string> chosen =
                m_frontEnd.insertDisk(disk ? disk->label : std::string(), m_source);
            // The new directory stays in m_source for the next try, for the files after this one
            // and for the shared libraries in installSharedLibraries.
            if (chosen)
                m_source = withSlash(*chosen);
            else if (confirmCancel())
                return false;
            break;
        }
        case CopyResult::DestinationFailed:
            if (box(IDS_NO_DESTINATION_FILE, std::string(setupString(IDS_NO_DESTINATION_FILE)),
                    ui::MB_RETRYCANCEL | ui::MB_ICONSTOP, BoxOwner::Progress) == ui::IDCANCEL &&
                confirmCancel())
                return false;
            break;
        }
    }
}

// Stops at the first file that is given up. Files copied before it stay in place and in
// m_manifest, which copyInto then writes.
bool InstallFlow::copyFiles(const std::string& destination) {
    const auto& entries = m_info.files;
    m_frontEnd.setMeterRange(static_cast<unsigned>(entries.size()));
    m_frontEnd.setMeterPosition(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_frontEnd.setSecondLine(entries[i].description);
        if (!copyOneFile(entries[i], destination))
            return false;
        m_frontEnd.setMeterPosition(static_cast<unsigned>(i + 1));
    }
    return true;
}

// Does its work without reporting: a directory that cannot be made or a library that cannot be
// copied leaves the installation successful. Only libraries copied by this run enter the manifest.
void InstallFlow::installSharedLibraries() {
    // The system directory is the programs' own; made private when it does not exist yet.
    if (!files::makePrivateDirectory(m_settings.systemDirectory))
        return;
    for (std::string_view name : kSharedLibraries) {
        std::string target = files::joinPath(m_settings.systemDirectory, name);
        // The first one already there means an earlier installation put both there.
        if (m_system.exists(target))
            return;
        if (m_system.copyExpanded(files::joinPath(m_source, name), target))
            (void)m_manifest.addFile(target);
    }
}

// An empty list path switches the check off, as it does the recording in writeManifest.
std::optional<std::string> InstallFlow::installedElsewhere(const std::string& destination) const {
    if (m_settings.installationList.empty())
        return std::nullopt;
    return otherInstallation(m_settings.installationList, destination);
}

// Read before anything is copied, so that only what an earlier setup recorded is kept; a link in
// its place names some other file, and is not read.
void InstallFlow::readEarlierManifest(const std::string& destination) {
    // Cleared first, so that a link, an unreadable file or one that does not parse leaves it
    // empty, and writeManifest then proceeds as for a first installation.
    m_earlier.reset();
    std::string path = files::joinPath(destination, kManifestName);
    if (!m_system.linkBeneath(path).empty())
        return;
    if (Result<std::string> earlier = m_system.readFile(path, files::kDefaultReadLimit)) {
        if (Result<Manifest> parsed = Manifest::parse(*earlier))
            m_earlier = std::move(*parsed);
    }
}

// Written after a failed copy too, so that what was copied can still be removed.
void InstallFlow::writeManifest(const std::string& destination) {
    std::string path = files::joinPath(destination, kManifestName);
    // Installing over an earlier installation keeps what that one made.
    if (m_earlier)
        m_manifest.keepEarlier(*m_earlier);
    m_earlier.reset();
    // A run that made nothing, with nothing kept from earlier, leaves neither a manifest nor an
    // entry in the installation list.
    if (m_manifest.empty())
        return;
    Status written = files::writeFileAtomically(path, m_manifest.serialise(), installedMode(0644, path));
    // The destination is listed only once its manifest is written, so a failed write does not add
    // it. Either failure ends in the same box below and does not change the outcome of the run.
    if (written && !m_settings.installationList.empty())
        written = recordInstallation(m_settings.installationList, destination);
    if (!written)
        box(0, "The list of installed files cannot be written.\n" + written.error().message,
            ui::MB_OK | ui::MB_ICONSTOP | ui::MB_TASKMODAL);
}

} // namespace tarv::setup
