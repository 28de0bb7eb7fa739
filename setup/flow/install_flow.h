// The order of the installation steps, from loading the meter to the final message. The
// program's main decides the single instance and the source directory and hands the rest in.
#pragma once

#include "setup/flow/front_end.h"
#include "setup/flow/install_system.h"
#include "setup/flow/manifest.h"
#include "setup/flow/setup_strings.h"
#include "setup/inf/setup_info.h"

#include <memory>
#include <optional>
#include <string>

namespace tarv::setup {

// The library of the progress meter; the dialogs need it loaded.
class MeterLibrary {
  public:
    virtual ~MeterLibrary();
    virtual bool load(const std::string& path) = 0;
    virtual void release() = 0;
};

// The Program Manager step: creates the group and its items, records the entries it made.
class ProgramGroupCreator {
  public:
    virtual ~ProgramGroupCreator();
    // True when the last command was acknowledged positively.
    virtual bool createGroups(const SetupInfo& info, const WelcomeAnswer& answer, Manifest& manifest) = 0;
};

// Stores the initial password for the scheduler; nothing is stored for an empty one.
class PasswordStore {
  public:
    virtual ~PasswordStore();
    virtual Status store(const std::string& password, Manifest& manifest) = 0;
};

inline constexpr std::string_view kMeterLibraryName = "libmeter.so";

// Shared by programs beyond this one; installed into the system directory when missing.
inline constexpr std::string_view kSharedLibraries[] = {"libtarvplatform.so", "libtarvui.so"};

struct FlowSettings {
    // Ends in "/".
    std::string sourceDirectory;
    std::string systemDirectory;
    // "-msg": say which source file is missing before asking for its disk.
    bool showMissingSource = false;
    // The list of this user's installations (kInstallationsName); empty: not kept.
    std::string installationList;
};

enum class FlowOutcome {
    Installed,             // 1014
    InstalledWithGroup,    // 1009
    InstalledWithoutGroup, // 1010: the files are there, the menu entries are not
    Cancelled,             // Cancel in the welcome dialog
    Failed,
};

class InstallFlow {
  public:
    InstallFlow(FrontEnd& frontEnd, InstallSystem& system, MeterLibrary& meter, ProgramGroupCreator& groups,
                PasswordStore& passwords, FlowSettings settings);

    FlowOutcome run();

    const SetupInfo& info() const { return m_info; }
    const Manifest& manifest() const { return m_manifest; }
    const std::string& sourceDirectory() const { return m_source; }

  private:
    // The meter, the setup information and the progress dialog; false when one is missing.
    bool prepare();
    bool readSetupInfo();
    // Asks until the destination has the space and its tree is made; nothing when cancelled.
    std::optional<WelcomeAnswer> chooseDestination();
    // Copies with the progress shown, then lets the meter and the progress dialog go.
    bool copyInto(const std::string& destination);
    // The shared libraries, the password, the menu groups, the manifest and the last message.
    FlowOutcome finish(const WelcomeAnswer& answer);
    // False when the tree could not be made or the user cancelled.
    bool createDirectoryTree(const std::string& destination);
    bool createDirectory(const std::string& path);
    bool copyFiles(const std::string& destination);
    bool copyOneFile(const FileEntry& file, const std::string& destination);
    // Message 1005; true when the user wants to stop.
    bool confirmCancel();
    void installSharedLibraries();
    std::optional<std::string> installedElsewhere(const std::string& destination) const;
    void readEarlierManifest(const std::string& destination);
    void writeManifest(const std::string& destination);
    int box(int number, std::string text, unsigned style, BoxOwner owner = BoxOwner::None,
            std::string_view caption = kSetupCaption);

    FrontEnd& m_frontEnd;
    InstallSystem& m_system;
    MeterLibrary& m_meter;
    ProgramGroupCreator& m_groups;
    PasswordStore& m_passwords;
    FlowSettings m_settings;
    std::string m_source;
    SetupInfo m_info;
    Manifest m_manifest;
    std::optional<Manifest> m_earlier;
};

// The source path of a file: the directory, the directory path unless it is ".", the name,
// with exactly one "/" between them.
std::string sourcePath(std::string_view sourceDirectory, std::string_view directoryPath,
                       std::string_view name);

} // namespace tarv::setup
