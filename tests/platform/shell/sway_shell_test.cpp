// The sway shell against a fake sway on the other end of a socket pair: the requests it
// writes, the replies it reads, and the windows it makes of the tree.
#include "platform/core/fake/virtual_time.h"
#include "platform/shell/sway/sway_ipc.h"
#include "platform/shell/sway/sway_shell.h"
#include "platform/shell/sway/sway_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace tarv::test {
namespace {

// The far end of the IPC socket: replies are written before the request that reads them,
// as sway would answer, and requests are read back afterwards.
class FakeSway {
  public:
    FakeSway() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds), 0); }
    ~FakeSway() {
        if (m_fds[1] >= 0)
            close(m_fds[1]);
    }
    // The shell's end; the Ipc takes it.
    int shellEnd() { return std::exchange(m_fds[0], -1); }

    void reply(std::uint32_t type, const std::string& payload, const char* magic = "i3-ipc") {
        std::string message(magic, 6);
        const auto length = static_cast<std::uint32_t>(payload.size());
        message.append(reinterpret_cast<const char*>(&length), 4);
        message.append(reinterpret_cast<const char*>(&type), 4);
        message += payload;
        ASSERT_EQ(write(m_fds[1], message.data(), message.size()), static_cast<ssize_t>(message.size()));
    }
    void hangUp() {
        close(m_fds[1]);
        m_fds[1] = -1;
    }

    struct Request {
        std::uint32_t type;
        std::string payload;
    };
    // Every request written so far.
    std::vector<Request> requests() {
        std::string bytes;
        char buffer[4096];
        for (ssize_t got; (got = recv(m_fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(got));
        std::vector<Request> found;
        while (bytes.size() >= 14 && bytes.compare(0, 6, "i3-ipc") == 0) {
            std::uint32_t length = 0, type = 0;
            std::memcpy(&length, bytes.data() + 6, 4);
            std::memcpy(&type, bytes.data() + 10, 4);
            found.push_back({type, bytes.substr(14, length)});
            bytes.erase(0, 14 + length);
        }
        EXPECT_TRUE(bytes.empty()) << "a request that is not framed";
        return found;
    }

  private:
    int m_fds[2] = {-1, -1};
};

constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;

// A tree as sway 1.7 gives it, cut to what the shell reads: one output, a workspace with two
// tiled windows (the second focused last, so first) and a floating X program.
std::string treeJson(int ownPid) {
    const std::string pid = std::to_string(ownPid);
    return R"({"id": 1, "type": "root", "focus": [3], "nodes": [
      {"id": 2, "type": "output", "name": "__i3", "focus": [], "nodes": []},
      {"id": 3, "type": "output", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720}, "focus": [4],
       "nodes": [{"id": 4, "type": "workspace", "focus": [7, 6, 5],
         "nodes": [
           {"id": 5, "type": "con", "pid": )" +
           pid + R"(, "app_id": "editor", "focused": false,
            "rect": {"x": 0, "y": 0, "width": 640, "height": 720},
            "window_rect": {"x": 2, "y": 2, "width": 636, "height": 716}, "nodes": [], "focus": []},
           {"id": 6, "type": "con", "pid": 999999999, "app_id": "viewer", "focused": true,
            "rect": {"x": 640, "y": 0, "width": 640, "height": 720},
            "window_rect": {"x": 2, "y": 24, "width": 636, "height": 694}, "nodes": [], "focus": []}],
         "floating_nodes": [
           {"id": 7, "type": "floating_con", "pid": )" +
           pid + R"(, "app_id": null, "window": 4194311,
            "focused": false, "rect": {"x": 100, "y": 80, "width": 300, "height": 200},
            "window_rect": {"x": 0, "y": 0, "width": 300, "height": 200}, "nodes": [], "focus": []}]}]}]})";
}

std::string ownProgram() {
    char target[4096];
    ssize_t length = readlink("/proc/self/exe", target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

TEST(SwayTree, ViewsComeInFocusOrderWithTheirProcessesAndPlaces) {
    auto views = sway::parseTree(treeJson(42));
    ASSERT_TRUE(views.ok());
    ASSERT_EQ(views->size(), 3u);
    struct Expected {
        std::int64_t conId;
        std::int32_t pid;
        const char* appId;
        bool focused;
        int originX;
        int originY;
    };
    const Expected expected[] = {
        {7, 42, "", false, 100, 80},
        {6, 999999999, "viewer", true, 642, 24},
        {5, 42, "editor", false, 2, 2},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const sway::View& view = (*views)[i];
        EXPECT_EQ(view.conId, expected[i].conId);
        EXPECT_EQ(view.pid, expected[i].pid);
        EXPECT_EQ(view.appId, expected[i].appId);
        EXPECT_EQ(view.focused, expected[i].focused);
        EXPECT_EQ(view.rect.x + view.windowRect.x, expected[i].originX);
        EXPECT_EQ(view.rect.y + view.windowRect.y, expected[i].originY);
    }
    for (const char* broken : {"", "[]", "{\"id\": 1, \"nodes\": [", "not json"})
        EXPECT_FALSE(sway::parseTree(broken).ok()) << broken;
}

TEST(SwayTree, ACommandSucceedsOnlyWhenEachOfItsPartsDid) {
    struct Case {
        const char* reply;
        bool succeeded;
    };
    const Case cases[] = {
        {R"([{"success": true}])", true},
        {R"([{"success": true}, {"success": true}])", true},
        {R"([{"success": true}, {"success": false, "error": "No matching node."}])", false},
        {R"([{"success": false, "parse_error": true}])", false},
        {"[]", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sway::commandsSucceeded(c.reply), c.succeeded) << c.reply;
}

TEST(SwayIpc, RequestsAreFramedAndOnlyTheirOwnRepliesAreTaken) {
    FakeSway sway;
    sway::Ipc ipc(sway.shellEnd());
    sway.reply(kGetTree, "{}");
    auto tree = ipc.request(sway::IpcMessage::GetTree);
    ASSERT_TRUE(tree.ok()) << tree.error().message;
    EXPECT_EQ(*tree, "{}");
    sway.reply(kRunCommand, "[]");
    ASSERT_TRUE(ipc.request(sway::IpcMessage::RunCommand, "[con_id=5] focus").ok());
    auto requests = sway.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].type, kGetTree);
    EXPECT_EQ(requests[0].payload, "");
    EXPECT_EQ(requests[1].type, kRunCommand);
    EXPECT_EQ(requests[1].payload, "[con_id=5] focus");

    sway.reply(kRunCommand, "[]"); // the answer to some other request
    EXPECT_FALSE(ipc.request(sway::IpcMessage::GetTree).ok());
    sway.reply(kGetTree, "{}", "i3-xyz");
    EXPECT_FALSE(ipc.request(sway::IpcMessage::GetTree).ok());
}

TEST(SwayIpc, AClosedSocketIsAnErrorNotAWait) {
    FakeSway sway;
    sway::Ipc ipc(sway.shellEnd());
    sway.hangUp();
    auto reply = ipc.request(sway::IpcMessage::GetTree);
    ASSERT_FALSE(reply.ok());
}

TEST(SwayShell, WindowsAreFoundByProgramFileFocusedAndPlaced) {
    fake::VirtualEventLoop loop;
    FakeSway sway;
    SwayShell shell(loop, std::make_unique<sway::Ipc>(sway.shellEnd()));
    const std::string tree = treeJson(static_cast<int>(getpid()));

    sway.reply(kGetTree, tree);
    std::vector<TopLevelWindow> windows = shell.topLevelWindows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].window, 7u);
    EXPECT_EQ(windows[0].programFile, ownProgram());
    EXPECT_EQ(windows[0].processId, getpid());
    EXPECT_EQ(windows[1].programFile, "") << "a process that is gone has no program file";

    sway.reply(kGetTree, tree);
    EXPECT_EQ(shell.activeWindow(), 6u);
    sway.reply(kGetTree, tree);
    EXPECT_EQ(shell.clientOrigin(6), (ScreenPoint{642, 24}));
    sway.reply(kGetTree, tree);
    EXPECT_EQ(shell.clientOrigin(8), std::nullopt);

    struct Case {
        std::string reply;
        bool activated;
    };
    const Case cases[] = {
        {R"([{"success": true}])", true},
        {R"([{"success": false, "error": "No matching node."}])", false},
    };
    for (const Case& c : cases) {
        sway.requests();
        sway.reply(kRunCommand, c.reply);
        std::optional<bool> activated;
        shell.bringForward(5, [&](bool result) { activated = result; });
        EXPECT_EQ(activated, c.activated);
        auto requests = sway.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].payload, "[con_id=5] focus");
    }
}

} // namespace
} // namespace tarv::test
