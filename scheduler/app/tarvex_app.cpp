#include "scheduler/app/tarvex_app.h"

#include "scheduler/app/command_line.h"
#include "scheduler/app/event_form.h"
#include "scheduler/app/single_instance.h"
#include "scheduler/engine/base_data.h"

namespace tarv {

CTarvexApp::CTarvexApp(AppContext& context, AppServices services)
    : m_context(context), m_services(std::move(services)) {}

bool CTarvexApp::InitInstance(const std::string& commandLine, ui::ShowCommand startShow,
                              std::uintptr_t instance) {
    SingleInstanceLock lock(m_services.lockPath);
    if (!lock.acquire()) {
        m_bAnotherCopyRunning = true;
        return false;
    }
    Status loaded = m_services.loadAll ? m_services.loadAll() : Status{};
    theBaseData.m_hInstance = instance;
    // FIXME: the password file is read here once password protection exists; empty asks nothing.
    m_strPassword.clear();
    theBaseData.m_nMacroTiming = parseMacroTiming(commandLine);

    FormServices form;
    form.recorder = m_services.recorder;
    form.runner = m_services.runner;
    form.saveAll = m_services.saveAll;
    form.macroFilePath = m_services.macroFilePath;
    form.helpDirectory = m_services.helpDirectory;
    form.printer = m_services.printer;
    form.startShow = startShow;
    form.opened = m_services.formOpened;
    form.eventFileLoad = std::move(loaded);
    {
        CEventForm eventForm(m_context, std::move(form));
        if (eventForm.Create())
            eventForm.RunModal();
    }
    return false;
}

} // namespace tarv
