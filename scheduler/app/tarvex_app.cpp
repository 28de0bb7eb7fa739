#include "scheduler/app/tarvex_app.h"

#include "scheduler/app/command_line.h"
#include "scheduler/app/event_form.h"
#include "scheduler/app/single_instance.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/resources/strings.h"

namespace tarv {

CTarvexApp::CTarvexApp(AppContext& context, AppServices services)
    : m_context(context), m_services(std::move(services)) {}

bool CTarvexApp::InitInstance(const std::string& commandLine, ui::ShowCommand startShow,
                              std::uintptr_t instance) {
    SingleInstanceLock lock(m_services.lockPaths);
    if (!lock.acquire()) {
        // A lock that cannot be taken may hide a running copy: nothing is read or written.
        if (!lock.failure().empty()) {
            ui::messageBox(m_context.ui, 0, lock.failure() + ".\nTarvex Plus cannot run.",
                           res::kAppTitle.data(), ui::MB_OK | ui::MB_ICONSTOP);
            return false;
        }
        m_bAnotherCopyRunning = true;
        return false;
    }
    Status loaded = m_services.loadAll ? m_services.loadAll() : Status{};
    theBaseData.m_hInstance = instance;
    std::string passwordNotice;
    if (m_services.passwordSettings) {
        m_password.settings = *m_services.passwordSettings;
        PasswordLoad passwordFile = LoadPassword(m_password.settings);
        m_password.password = std::move(passwordFile.password);
        passwordNotice = std::move(passwordFile.notice);
    }
    theBaseData.m_nMacroTiming = parseMacroTiming(commandLine);

    FormServices form;
    form.recorder = m_services.recorder;
    form.runner = m_services.runner;
    form.saveAll = m_services.saveAll;
    form.macroFilePath = m_services.macroFilePath;
    form.helpDirectory = m_services.helpDirectory;
    form.printer = m_services.printer;
    form.startShow = startShow;
    form.eventFileLoad = std::move(loaded);
    form.macros = m_services.macros;
    form.password = &m_password;
    form.eventDeleted = m_services.eventDeleted;
    form.opened = [this, notice = std::move(passwordNotice)](Hwnd window) {
        if (m_services.formOpened)
            m_services.formOpened(window);
        // Said once: a password file that cannot be used protects nothing until it is replaced.
        if (!notice.empty())
            ui::messageBox(m_context.ui, window, notice, res::kAppTitle.data(),
                           ui::MB_OK | ui::MB_ICONEXCLAMATION);
    };
    {
        CEventForm eventForm(m_context, std::move(form));
        if (eventForm.Create())
            eventForm.RunModal();
    }
    return false;
}

} // namespace tarv
