// The injectors the library can play macros through in a Wayland session, most wanted first.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/event_loop.h"
#include "platform/input/input_injector.h"
#include "platform/session/backend_choice.h"

#include <vector>

namespace tarv::rec {

std::vector<BackendCandidate<InputInjector>> waylandInjectors(EventLoop& loop, Clock& clock);

// Why nothing plays in this Wayland session, for the user: the desktop, and what it lacks.
std::string noWaylandInjectorReason(const SessionFacts& facts, const std::vector<std::string>& failures);

} // namespace tarv::rec
