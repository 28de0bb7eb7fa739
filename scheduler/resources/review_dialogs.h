// Templates of the event review, the log viewer, the calendar and the special functions.
#pragma once

#include "platform/ui/dialog_template.h"

namespace tarv::res {

const ui::DialogTemplate& calendarTemplate();         // dialog 103
const ui::DialogTemplate& eventReviewTemplate();      // dialog 113
const ui::DialogTemplate& logFileTemplate();          // dialog 114
const ui::DialogTemplate& specialFunctionsTemplate(); // dialog 119

} // namespace tarv::res
