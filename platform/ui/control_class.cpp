/*
 * Maps class names to factories and builds a control by running the factory stored under the
 * requested name.
 */
#include "platform/ui/control_class.h"

namespace tarv::ui {

ControlPainter::~ControlPainter() = default;
CustomControl::~CustomControl() = default;

bool ControlClasses::registerClass(std::string name, ControlFactory factory) {
    // emplace keeps an existing entry, so registering a name twice returns false and the first
    // factory stays.
    return m_classes.emplace(std::move(name), std::move(factory)).second;
}

bool ControlClasses::unregisterClass(std::string_view name) {
    auto found = m_classes.find(name);
    if (found == m_classes.end())
        return false;
    m_classes.erase(found);
    return true;
}

bool ControlClasses::isRegistered(std::string_view name) const {
    return m_classes.find(name) != m_classes.end();
}

std::unique_ptr<CustomControl> ControlClasses::create(std::string_view name) const {
    auto found = m_classes.find(name);
    // Calling an empty std::function would throw, so it yields null too.
    if (found == m_classes.end() || !found->second)
        return nullptr;
    return found->second();
}

} // namespace tarv::ui
