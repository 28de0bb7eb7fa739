#include "tools/ctl/direct_events.h"

#include "platform/core/data_directory.h"
#include "platform/core/files.h"
#include "scheduler/app/environment_settings.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/history/history_store.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <span>

namespace tarv::ctl {

DirectEvents::DirectEvents(std::vector<std::string> lockPaths, Clock& clock)
    : m_lock(std::move(lockPaths)), m_clock(clock) {}

DirectEvents::~DirectEvents() = default;

Result<std::unique_ptr<DirectEvents>> DirectEvents::open(std::vector<std::string> lockPaths, Clock& clock) {
    std::unique_ptr<DirectEvents> direct(new DirectEvents(std::move(lockPaths), clock));
    if (!direct->m_lock.acquire()) {
        if (!direct->m_lock.failure().empty())
            return Error::withMessage(direct->m_lock.failure() + "; nothing was changed", kControlRefused);
        return Error::withMessage(
            "a tarvex holds the data directory's lock but does not answer on this session "
            "bus; nothing was changed",
            kControlRefused);
    }
    if (Status loaded = direct->load(); !loaded)
        return loaded.error();
    PasswordSettings settings;
    settings.directory = dataDirectoryPath();
    settings.scrambleKey =
        static_cast<std::uint8_t>(passwordKeySetting(std::getenv("TARVEX_PASSWORD_KEY")).value);
    direct->m_password = LoadPassword(settings);
    direct->m_control = std::make_unique<EventControl>(direct->m_data, clock, direct->hooks());
    return direct;
}

Status DirectEvents::load() {
    EventFile file(m_data);
    Result<std::string> bytes = files::readFile(file.eventFilePath());
    if (!bytes) {
        if (bytes.error().code == ENOENT)
            return {};
        return Error::withMessage("the event file " + file.eventFilePath() +
                                      " cannot be read: " + bytes.error().message,
                                  kControlRefused);
    }
    // A damaged file is left where it is for tarvex, which sets it aside when it starts.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    Result<EventLists> lists = readEventFile(std::span<const std::uint8_t>(data, bytes->size()));
    if (!lists)
        return Error::withMessage("the event file " + file.eventFilePath() + " cannot be read (" +
                                      lists.error().message + "); start tarvex to have it set aside",
                                  kControlRefused);
    m_data.m_events = std::move(lists->events);
    m_data.m_macros = std::move(lists->macros);
    return {};
}

HistoryStore* DirectEvents::history(bool create) {
    if (m_history)
        return m_history.get();
    const std::string path = historyFilePath();
    if (path.empty() || (!create && !std::filesystem::exists(path)))
        return nullptr;
    Result<std::unique_ptr<HistoryStore>> store = HistoryStore::open(path);
    if (!store)
        return nullptr;
    m_history = std::move(store).value();
    return m_history.get();
}

ControlHooks DirectEvents::hooks() {
    ControlHooks hooks;
    hooks.save = [this] {
        EventFile file(m_data);
        return file.SaveAll();
    };
    hooks.passwordIsSet = [this] { return m_password.password.isSet(); };
    hooks.passwordMatches = [this](std::string_view typed) {
        return typed.size() <= kPasswordMaxLength && m_password.password.matches(typed);
    };
    hooks.catchUp = [this](const std::string& title) -> Result<bool> {
        HistoryStore* store = history(false);
        if (!store)
            return false;
        return store->catchUp(title);
    };
    hooks.catchUpTitles = [this]() -> Result<std::vector<std::string>> {
        HistoryStore* store = history(false);
        if (!store)
            return std::vector<std::string>{};
        return store->catchUpTitles();
    };
    hooks.setCatchUp = [this](const std::string& title, bool catchUp) -> Status {
        HistoryStore* store = history(catchUp);
        if (!store) {
            if (!catchUp)
                return {};
            return Error::withMessage("the run history cannot be opened");
        }
        return store->setCatchUp(title, catchUp);
    };
    return hooks;
}

} // namespace tarv::ctl
