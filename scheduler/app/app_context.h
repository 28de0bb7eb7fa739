// What tarvex's main builds once and hands to the form and its dialogs: the clock, the event
// loop and the ui. Each must outlive everything built with the context.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/event_loop.h"
#include "platform/ui/ui.h"

namespace tarv {

struct AppContext {
    Clock& clock;
    EventLoop& loop;
    ui::Ui& ui;
};

} // namespace tarv
