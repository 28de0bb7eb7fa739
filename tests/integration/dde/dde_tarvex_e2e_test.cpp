// A DDE macro as a user plays it: tarvex on a display with a window manager and a session bus,
// its macro manager opened from the form with the keyboard, the macro's Play pressed, and the
// script's poke arriving at a server of the server library.
#include "platform/core/files.h"
#include "platform/dde/dbus/session_bus_client.h"
#include "recorder/tarvhook.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/macro.h"
#include "tests/integration/dde/child_process.h"
#include "tests/support/desktop_user.h"
#include "tests/support/event_files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

// Whether a visible window has exactly this caption.
bool windowShown(const std::string& caption) {
    return !visibleWindows(caption).empty();
}

// The item's text as the test server holds it now; empty while it has none.
std::string served(const char* item) {
    dde::dbus::SessionBusClients clients;
    auto client = clients.initialize();
    if (!client)
        return {};
    auto conversation = (*client)->connect("TestServer", "Topic", dde::kTransactionTimeout);
    if (!conversation)
        return {};
    auto text = (*conversation)->request(item, dde::kTransactionTimeout);
    return text ? *text : std::string();
}

class DdeTarvexSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
    }
    // The data directory a user would have after writing the macro in the macro editor: the
    // compiled macro in the macro file, its entry in the event file.
    void writeMacro(const std::string& name, std::string text) {
        const std::uint16_t client = RECORDERLOGON(16, 0, 0);
        ASSERT_NE(client, 0);
        CBaseData data;
        addTextMacro(data, client, name, std::move(text));
        writeDataFiles(m_base / "data", client, data);
        FREEMACROS(client);
    }

    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

TEST_F(DdeTarvexSession, PlayingADdeMacroFromTheMacroManagerReachesTheServer) {
    ServerProcess server({TARVEX_DDE_TEST_SERVER, "TestServer"});
    ASSERT_TRUE(server.ready());
    writeMacro("Greeting",
               "_dde\r\n_ddeRequest TestServer Topic greeting\r\n_ddePoke TestServer Topic played\r\n");
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());

    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(
        waitFor([] { return windowShown("Tarvex Plus For Windows 1.05"); }, std::chrono::seconds(20)));
    run("xdotool search --onlyvisible --name '^Tarvex Plus For Windows 1.05$' windowactivate --sync");
    // The manager opens for an event with a title and a command; the focus starts in the title.
    ASSERT_TRUE(run("xdotool type --delay 25 'Greeting'"));
    ASSERT_TRUE(run("xdotool key Tab"));
    ASSERT_TRUE(run("xdotool type --delay 25 'true'"));
    ASSERT_TRUE(run("xdotool key alt+m"));
    ASSERT_TRUE(waitFor([] { return windowShown("Tarvex Macro Recorder"); })) << "Macros opens the manager";
    // The first macro is selected; Play runs its script at once.
    ASSERT_TRUE(run("xdotool key alt+p"));
    EXPECT_TRUE(waitFor([] { return served("played") == "hello"; })) << "the script poked what it requested";
    EXPECT_TRUE(waitFor([] { return windowShown("Tarvex Macro Recorder"); })) << "the manager shows again";

    run("xdotool key Escape");
    EXPECT_TRUE(waitFor([] { return !windowShown("Tarvex Macro Recorder"); }));
    run("xdotool key alt+x");
    EXPECT_TRUE(waitFor([] {
        return run("xdotool search --onlyvisible --name 'Tarvex Plus' | grep -c . | grep -qx 2");
    })) << "Exit asks first";
    run("xdotool key alt+y");
    EXPECT_TRUE(waitFor([&] { return waitpid(tarvex, nullptr, WNOHANG) == tarvex; }))
        << "Yes ends the program";
}

} // namespace
} // namespace tarv::test
