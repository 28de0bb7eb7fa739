// The KWin scripting client against a stand-in for KWin on a private session bus: the script it
// hands over names our connection and a token, and only KWin's own connection, with that token,
// is heard; anyone else on the bus who calls the report method is refused.
#include "platform/shell/kwin/kwin_scripting.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace tarv::kwin {
namespace {

// The quoted words of the script's callDBus(...): bus name, path, interface, member, token.
std::vector<std::string> reportAddress(const std::string& script) {
    std::vector<std::string> words;
    std::size_t at = script.find("callDBus(");
    while (at != std::string::npos && words.size() < 5) {
        const std::size_t open = script.find('"', at);
        const std::size_t close = script.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos)
            break;
        words.push_back(script.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return words;
}

class FakeKWin {
  public:
    FakeKWin() {
        sd_bus_open_user(&m_kwin);
        sd_bus_open_user(&m_stranger);
        sd_bus_add_object_vtable(m_kwin, nullptr, "/Scripting", "org.kde.kwin.Scripting", kScripting, this);
        sd_bus_add_object_vtable(m_kwin, nullptr, "/7", "org.kde.kwin.Script", kScript, this);
        m_named = sd_bus_request_name(m_kwin, "org.kde.KWin", 0) >= 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (sd_bus_process(m_kwin, nullptr) > 0)
                    continue;
                sd_bus_wait(m_kwin, 50'000);
            }
        });
    }
    ~FakeKWin() {
        m_stop = true;
        m_thread.join();
        sd_bus_flush_close_unref(m_stranger);
        sd_bus_flush_close_unref(m_kwin);
    }
    bool named() const { return m_named; }
    // What the stranger's report call was answered with.
    std::string strangerAnswer() const { return m_strangerAnswer; }
    std::string script() const { return m_script; }

  private:
    static int loadScript(sd_bus_message* message, void* self, sd_bus_error*) {
        const char* path = nullptr;
        const char* name = nullptr;
        sd_bus_message_read(message, "ss", &path, &name);
        std::ifstream in(path);
        static_cast<FakeKWin*>(self)->m_script.assign(std::istreambuf_iterator<char>(in), {});
        return sd_bus_reply_method_return(message, "i", 7);
    }
    static int unloadScript(sd_bus_message* message, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(message, "b", 1);
    }
    // Answers run at once, then reports as a script would, after a stranger and a stale report.
    static int run(sd_bus_message* message, void* data, sd_bus_error*) {
        auto* self = static_cast<FakeKWin*>(data);
        sd_bus_reply_method_return(message, "");
        sd_bus_flush(self->m_kwin);
        const std::vector<std::string> to = reportAddress(self->m_script);
        if (to.size() != 5)
            return 1;
        const auto report = [&](sd_bus* bus, const std::string& token, const char* text, bool wait) {
            sd_bus_message* call = nullptr;
            sd_bus_message_new_method_call(bus, &call, to[0].c_str(), to[1].c_str(), to[2].c_str(),
                                           to[3].c_str());
            sd_bus_message_append(call, "ss", token.c_str(), text);
            if (wait) {
                sd_bus_error error = SD_BUS_ERROR_NULL;
                sd_bus_call(bus, call, 2'000'000, &error, nullptr);
                self->m_strangerAnswer = error.name ? error.name : "accepted";
                sd_bus_error_free(&error);
            } else {
                sd_bus_send(bus, call, nullptr);
            }
            sd_bus_message_unref(call);
        };
        report(self->m_stranger, to[4], "tarvex-windows\nfrom a stranger", true);
        report(self->m_kwin, to[4] + "0", "tarvex-windows\nfrom an older run", false);
        report(self->m_kwin, to[4], "tarvex-windows", false);
        return 1;
    }

    static const sd_bus_vtable kScripting[];
    static const sd_bus_vtable kScript[];

    sd_bus* m_kwin = nullptr;
    sd_bus* m_stranger = nullptr;
    bool m_named = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::string m_script;
    std::string m_strangerAnswer;
};

const sd_bus_vtable FakeKWin::kScripting[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("loadScript", "ss", "i", &FakeKWin::loadScript, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("unloadScript", "s", "b", &FakeKWin::unloadScript, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable FakeKWin::kScript[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("run", "", "", &FakeKWin::run, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

TEST(KWinBusScripting, OnlyKWinsOwnReportWithTheRunsTokenIsHeard) {
    FakeKWin kwin;
    ASSERT_TRUE(kwin.named());
    test::ScratchDirectory scripts;
    Result<std::unique_ptr<KWinScripting>> scripting = connectKWinScripting(scripts.path());
    ASSERT_TRUE(scripting) << scripting.error().message;
    Result<std::string> report = (*scripting)->run(ScriptRequest{ScriptKind::ListWindows, {}});
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(*report, "tarvex-windows");
    EXPECT_EQ(kwin.strangerAnswer(), "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_NE(kwin.script().find("workspace"), std::string::npos) << "the script reached KWin";
    EXPECT_TRUE(scripts.names().empty()) << "the script file goes once KWin has run it";
}

TEST(KWinBusScripting, WithoutKWinOnTheBusThereIsNoScripting) {
    test::ScratchDirectory scripts;
    Result<std::unique_ptr<KWinScripting>> scripting = connectKWinScripting(scripts.path());
    ASSERT_FALSE(scripting);
    EXPECT_NE(scripting.error().message.find("KWin is not on the session bus"), std::string::npos)
        << scripting.error().message;
}

} // namespace
} // namespace tarv::kwin
