// The tray icon under a tray host on the test's private session bus: it names the next due event,
// a click brings the minimised form back, and its menu's Exit asks the form's question.
#include "tests/integration/dde/child_process.h"
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace tarv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";

bool xdotool(const std::string& arguments) {
    return run("xdotool " + arguments);
}

bool shows(const std::string& caption, std::size_t count = 1) {
    return waitFor([&] { return visibleWindows(caption).size() == count; }, std::chrono::seconds(20));
}

class TraySession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
    }
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

} // namespace

TEST_F(TraySession, TheIconNamesTheNextEventRestoresTheFormAndItsExitAsks) {
    const fs::path items = m_base / "items.txt";
    ServerProcess host({TARVEX_STATUS_NOTIFIER_WATCHER, items.string()});
    ASSERT_TRUE(host.ready());
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(shows(kFormCaption));
    ASSERT_TRUE(waitFor([&] { return !readText(items.string()).empty(); }))
        << "the icon registers with the host";
    std::istringstream item(readText(items.string()));
    std::string service, path;
    item >> service >> path;
    const std::string onItem = "busctl --user -- ";

    EXPECT_NE(capture(onItem + "get-property " + service + " " + path + " org.kde.StatusNotifierItem ToolTip")
                  .find("Tarvex Plus For Windows 1.05\\nNo event is due"),
              std::string::npos);

    // A click on the icon brings back the form from wherever it went.
    const std::string form = firstVisibleWindow(kFormCaption);
    ASSERT_TRUE(xdotool("windowminimize --sync " + form));
    ASSERT_TRUE(shows(kFormCaption, 0));
    ASSERT_TRUE(run(onItem + "call " + service + " " + path + " org.kde.StatusNotifierItem Activate ii 0 0"));
    ASSERT_TRUE(shows(kFormCaption)) << "the click restores the form";

    // The menu: Restore and Exit; Exit asks Exit's question, and Yes ends the program.
    const std::string layout =
        capture(onItem + "call " + service + " /MenuBar com.canonical.dbusmenu GetLayout iias 0 -1 0");
    EXPECT_NE(layout.find("\"label\" s \"_Restore\""), std::string::npos) << layout;
    std::smatch exit;
    ASSERT_TRUE(
        std::regex_search(layout, exit, std::regex(R"(\(ia\{sv\}av\) (\d+) \d+ [^()]*"label" s "E_xit")")))
        << layout;
    ASSERT_TRUE(run(onItem + "call " + service + " /MenuBar com.canonical.dbusmenu Event isvu " +
                    exit[1].str() + " clicked s '' 0"));
    ASSERT_TRUE(shows(kFormCaption, 2)) << "Exit asks";
    ASSERT_TRUE(xdotool("key alt+y"));
    EXPECT_TRUE(waitFor([&] { return waitpid(tarvex, nullptr, WNOHANG) == tarvex; }));
}

} // namespace tarv::test
