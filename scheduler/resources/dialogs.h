// The scheduler's dialog templates.
#pragma once

#include "platform/ui/dialog_template.h"

namespace tarv::res {

const ui::DialogTemplate& eventFormTemplate();     // dialog 101
const ui::DialogTemplate& warningWindowTemplate(); // dialog 109
const ui::DialogTemplate* dialogTemplate(int id);

} // namespace tarv::res
