/*
 * Starts a CUPS scheduler of its own in a scratch directory and points this process, and the
 * commands it runs, at that scheduler through CUPS_SERVER. The constructor writes the
 * configuration, spawns cupsd and polls until it answers. If that fails it stores a reason and
 * leaves no process behind. Queues added afterwards print into plain files, and the destructor
 * ends the process and clears the variable.
 */
#include "tests/integration/review/private_cups.h"

#include "tests/integration/review/pdf_pages.h"
#include "tests/support/shell_command.h"
#include "tests/support/wait_for.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The headers need not declare this POSIX variable. It is passed on so that cupsd inherits the
// test's environment.
extern char** environ;

namespace tarv::test {

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// A PDF printer: the job's PDF goes through pdftopdf and out to the device unchanged.
constexpr const char* kPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TARVTEST.PPD"
*Manufacturer: "Tarvex"
*Product: "(Tarvex Test Printer)"
*ModelName: "Tarvex Test Printer"
*ShortNickName: "Tarvex Test Printer"
*NickName: "Tarvex Test Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 10 AnySetup *Resolution
*DefaultResolution: 300dpi
*Resolution 300dpi/300 dpi: "<</HWResolution[300 300]>>setpagedevice"
*CloseUI: *Resolution
)ppd";

// The temporary stream closes at the end of the statement, so the text is on file before cupsd is
// spawned to read it.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

PrivateCups::PrivateCups() {
    if (access(kCupsd, X_OK) != 0) {
        m_whyNot = std::string(kCupsd) + " is not installed";
        return;
    }
    const std::string root = m_directory.path();
    // The scheduler runs its filters as another user, who must reach the spool and the output.
    chmod(root.c_str(), 0755);
    // mkdir's mode is reduced by the umask, so chmod sets it again exactly. "out" and "tmp" get
    // 01777 because the filters write there as another user.
    for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out", "ppd"}) {
        std::string path = m_directory.file(sub);
        mkdir(path.c_str(), 0755);
        chmod(path.c_str(), std::string(sub) == "out" || std::string(sub) == "tmp" ? 01777 : 0755);
    }
    // Listening on a socket file in the scratch directory keeps this scheduler apart from one the
    // machine already runs, and needs no free port.
    writeText(m_directory.file("cupsd.conf"),
              "Listen " + m_directory.file("cups.sock") +
                  "\nLogLevel warn\nWebInterface No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                  "    Allow all\n  </Limit>\n</Policy>\n");
    // FileDevice Yes lets a queue have a file: address, which addFileQueue depends on.
    writeText(m_directory.file("cups-files.conf"),
              "ServerRoot " + root + "\nRequestRoot " + m_directory.file("spool") + "\nCacheDir " +
                  m_directory.file("cache") + "\nStateDir " + m_directory.file("state") + "\nTempDir " +
                  m_directory.file("tmp") + "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nAccessLog " +
                  m_directory.file("log/access_log") + "\nErrorLog " + m_directory.file("log/error_log") +
                  "\nPageLog " + m_directory.file("log/page_log") + "\nFileDevice Yes\nSandboxing Relaxed\n");
    writeText(m_directory.file("tarvtest.ppd"), kPpd);

    std::string conf = m_directory.file("cupsd.conf");
    std::string files = m_directory.file("cups-files.conf");
    // With -f cupsd stays in the foreground, so m_pid remains the scheduler's own process and can
    // be waited for and signalled.
    const char* argv[] = {kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (posix_spawn(&m_pid, kCupsd, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        m_pid = -1;
        m_whyNot = "cupsd could not be started";
        return;
    }
    // This must come before the first lpstat, which would otherwise ask the machine's usual
    // scheduler and could take its answer for ours.
    setenv("CUPS_SERVER", m_directory.file("cups.sock").c_str(), 1);
    // Wait for the scheduler itself, with a deadline generous enough for a loaded machine.
    bool exited = false;
    // The wait also ends when cupsd has exited, and answered is true then as well. That is why
    // exited has to be tested first below.
    const bool answered = waitFor(
        [&] {
            int status = 0;
            exited = waitpid(m_pid, &status, WNOHANG) == m_pid;
            return exited || runCommand("lpstat -r").text.find("scheduler is running") != std::string::npos;
        },
        std::chrono::seconds(30));
    if (exited) {
        // waitpid has already collected the process, so its number may be given to another one.
        // Forgetting it keeps stop() from signalling a stranger.
        m_pid = -1;
        m_whyNot = "cupsd exited at once: " +
                   runCommand("cat " + shellQuoted(m_directory.file("log/error_log"))).text;
        return;
    }
    if (answered)
        return;
    m_whyNot = "cupsd did not answer within 30 seconds";
    stop();
}

// The body runs before the members are destroyed, so cupsd has ended while its directory object
// still exists.
PrivateCups::~PrivateCups() {
    stop();
    unsetenv("CUPS_SERVER");
}

void PrivateCups::stop() {
    // This makes a second call harmless. It also matters for kill, where -1 would signal every
    // process this user may signal and 0 the whole process group.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Blocks until cupsd has really gone, and leaves no zombie.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool PrivateCups::addFileQueue(const std::string& name, const std::string& outputPath, bool makeDefault) {
    CommandOutput added =
        runCommand("lpadmin -p " + shellQuoted(name) + " -E -v " + shellQuoted("file://" + outputPath) +
                   " -P " + shellQuoted(m_directory.file("tarvtest.ppd")));
    if (added.status != 0) {
        ADD_FAILURE() << "lpadmin: " << added.text;
        return false;
    }
    if (makeDefault && runCommand("lpadmin -d " + shellQuoted(name)).status != 0)
        return false;
    return true;
}

// cupsd writes this log while jobs print, so a caller has to poll until the expected line appears.
std::string PrivateCups::pageLog() const {
    return readText(m_directory.file("log/page_log"));
}

} // namespace tarv::test
