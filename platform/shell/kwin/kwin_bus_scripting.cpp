#include "platform/core/files.h"
#include "platform/dde/dbus/sd_bus_call.h"
#include "platform/shell/kwin/kwin_scripting.h"

#include <cerrno>
#include <optional>
#include <sys/random.h>
#include <unistd.h>

namespace tarv::kwin {

KWinScripting::~KWinScripting() = default;

namespace {

using dde::dbus::BusPtr;
using dde::dbus::MessagePtr;
using dde::dbus::SlotPtr;

constexpr const char* kKWinName = "org.kde.KWin";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";
constexpr const char* kReportPath = "/org/tarvex/KWinShell";
constexpr const char* kReportInterface = "org.tarvex.KWinShell1";
constexpr const char* kReportMember = "Report";
constexpr std::chrono::milliseconds kCallTimeout{2000};

std::string randomWord() {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return "0";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string word;
    for (unsigned char byte : bytes) {
        word += kHex[byte >> 4];
        word += kHex[byte & 15];
    }
    return word;
}

class BusKWinScripting final : public KWinScripting {
  public:
    BusKWinScripting(BusPtr bus, std::string scriptDirectory)
        : m_bus(std::move(bus)), m_scriptDirectory(std::move(scriptDirectory)), m_session(randomWord()) {}

    Status start() {
        sd_bus_slot* slot = nullptr;
        int r = sd_bus_add_object_vtable(m_bus.get(), &slot, kReportPath, kReportInterface, kVtable, this);
        if (r < 0)
            return dde::dbus::busError(r, "cannot serve KWin's reports");
        m_slot.reset(slot);
        const char* unique = nullptr;
        if ((r = sd_bus_get_unique_name(m_bus.get(), &unique)) < 0)
            return dde::dbus::busError(r, "cannot learn our name on the session bus");
        m_uniqueName = unique;
        Result<std::string> owner = kwinOwner();
        if (!owner)
            return owner.error();
        return {};
    }

    Result<std::string> run(const ScriptRequest& request) override {
        Result<std::string> owner = kwinOwner();
        if (!owner)
            return owner.error();
        m_owner = *owner;
        const std::string name = "tarvex-" + std::to_string(getpid()) + "-" + std::to_string(++m_runs);
        m_token = m_session + "-" + std::to_string(m_runs);
        m_report.reset();
        std::optional<std::string> text = scriptText(
            request, ReportAddress{m_uniqueName, kReportPath, kReportInterface, kReportMember, m_token});
        if (!text)
            return Error::withMessage("the window cannot be named to KWin", EINVAL);
        const std::string path = files::joinPath(m_scriptDirectory, name + ".js");
        if (Status written = files::writeFileAtomically(path, *text); !written)
            return written.error();
        Result<std::string> report = runFile(path, name);
        (void)unlink(path.c_str());
        return report;
    }

  private:
    Result<std::string> kwinOwner() {
        Result<MessagePtr> reply =
            dde::dbus::callMethod(m_bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetNameOwner", kCallTimeout,
                                  [](sd_bus_message* m) { return sd_bus_message_append(m, "s", kKWinName); });
        if (!reply)
            return Error::withMessage("KWin is not on the session bus (" + reply.error().message + ")",
                                      reply.error().code);
        const char* owner = nullptr;
        if (int r = sd_bus_message_read(reply->get(), "s", &owner); r < 0)
            return dde::dbus::busError(r, "cannot read KWin's name on the session bus");
        return std::string(owner);
    }

    Result<std::string> runFile(const std::string& path, const std::string& name) {
        Result<MessagePtr> loaded = dde::dbus::callMethod(
            m_bus.get(), m_owner, "/Scripting", kScriptingInterface, "loadScript", kCallTimeout,
            [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", path.c_str(), name.c_str()); });
        if (!loaded)
            return Error::withMessage("KWin did not load a script (" + loaded.error().message + ")",
                                      loaded.error().code);
        std::int32_t id = -1;
        if (int r = sd_bus_message_read(loaded->get(), "i", &id); r < 0)
            return dde::dbus::busError(r, "cannot read KWin's answer to loadScript");
        Result<std::string> report =
            id < 0 ? Result<std::string>(Error::withMessage("KWin refused a script")) : runLoaded(id);
        Result<MessagePtr> unloaded = dde::dbus::callMethod(
            m_bus.get(), m_owner, "/Scripting", kScriptingInterface, "unloadScript", kCallTimeout,
            [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", name.c_str()); });
        (void)unloaded; // a script left loaded has run once and does nothing more
        return report;
    }

    // KWin 5 serves a loaded script at "/<id>", KWin 6 at "/Scripting/Script<id>".
    Result<std::string> runLoaded(std::int32_t id) {
        Result<MessagePtr> ran(Error{});
        for (const std::string& path : {"/" + std::to_string(id), "/Scripting/Script" + std::to_string(id)}) {
            ran = dde::dbus::callMethod(m_bus.get(), m_owner, path, "org.kde.kwin.Script", "run",
                                        kCallTimeout, nullptr);
            if (ran)
                break;
        }
        if (!ran)
            return Error::withMessage("KWin did not run a script (" + ran.error().message + ")",
                                      ran.error().code);
        return awaitReport();
    }

    Result<std::string> awaitReport() {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + kScriptReportTimeout;
        while (!m_report) {
            int r = sd_bus_process(m_bus.get(), nullptr);
            if (r < 0)
                return dde::dbus::busError(r, "the session bus failed while KWin ran a script");
            if (r > 0)
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return Error::withMessage("KWin's script did not report within " +
                                              std::to_string(kScriptReportTimeout.count()) + " ms",
                                          ETIMEDOUT);
            if ((r = sd_bus_wait(m_bus.get(), static_cast<std::uint64_t>(left.count()))) < 0)
                return dde::dbus::busError(r, "the session bus failed while KWin ran a script");
        }
        return std::move(*m_report);
    }

    static int onReport(sd_bus_message* message, void* self, sd_bus_error* error) {
        auto* scripting = static_cast<BusKWinScripting*>(self);
        // Anyone on the bus can call us; only KWin's connection reports.
        const char* sender = sd_bus_message_get_sender(message);
        if (!sender || scripting->m_owner.empty() || scripting->m_owner != sender)
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "only KWin reports here");
        const char* token = nullptr;
        const char* text = nullptr;
        if (int r = sd_bus_message_read(message, "ss", &token, &text); r < 0)
            return r;
        if (!scripting->m_report && scripting->m_token == token)
            scripting->m_report = text;
        return sd_bus_reply_method_return(message, "");
    }

    static const sd_bus_vtable kVtable[];

    BusPtr m_bus;
    SlotPtr m_slot;
    std::string m_scriptDirectory;
    std::string m_session;
    std::string m_uniqueName;
    std::string m_owner;
    std::string m_token;
    std::optional<std::string> m_report;
    std::uint64_t m_runs = 0;
};

const sd_bus_vtable BusKWinScripting::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Report", "ss", "", &BusKWinScripting::onReport, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

Result<std::unique_ptr<KWinScripting>> connectKWinScripting(const std::string& scriptDirectory) {
    Result<BusPtr> bus = dde::dbus::openSessionBus(kCallTimeout, "tarvex-kwin-shell");
    if (!bus)
        return bus.error();
    auto scripting = std::make_unique<BusKWinScripting>(std::move(*bus), scriptDirectory);
    if (Status started = scripting->start(); !started)
        return started.error();
    return std::unique_ptr<KWinScripting>(std::move(scripting));
}

} // namespace tarv::kwin
