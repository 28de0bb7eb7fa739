#include "setup/app/meter_loader.h"

#include "setup/meter/meter.h"

#include <dlfcn.h>

namespace tarv::setup {

namespace {

using RegisterFunction = int (*)(ui::ControlClasses*);
using UnregisterFunction = void (*)(ui::ControlClasses*);

} // namespace

DlopenMeterLibrary::~DlopenMeterLibrary() {
    release();
}

bool DlopenMeterLibrary::load(const std::string& path) {
    release();
    // The path holds a slash, so only that file is loaded, never one found on a search path.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    auto registerClass = reinterpret_cast<RegisterFunction>(::dlsym(handle, METER_REGISTER_EXPORT));
    if (!registerClass || registerClass(&m_classes) == 0) {
        ::dlclose(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

void DlopenMeterLibrary::release() {
    if (!m_handle)
        return;
    if (auto unregisterClass =
            reinterpret_cast<UnregisterFunction>(::dlsym(m_handle, METER_UNREGISTER_EXPORT)))
        unregisterClass(&m_classes);
    ::dlclose(m_handle);
    m_handle = nullptr;
}

} // namespace tarv::setup
