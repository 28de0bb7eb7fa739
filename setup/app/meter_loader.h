// Loads libmeter.so with dlopen and has it register its control class.
#pragma once

#include "platform/ui/control_class.h"
#include "setup/flow/install_flow.h"

namespace tarv::setup {

class DlopenMeterLibrary final : public MeterLibrary {
  public:
    explicit DlopenMeterLibrary(ui::ControlClasses& classes) : m_classes(classes) {}
    ~DlopenMeterLibrary() override;

    bool load(const std::string& path) override;
    void release() override;

  private:
    ui::ControlClasses& m_classes;
    void* m_handle = nullptr;
};

} // namespace tarv::setup
