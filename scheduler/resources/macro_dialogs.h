// Templates of the macro manager, the End Recording window, the macro editor and the two
// password dialogs.
#pragma once

#include "platform/ui/dialog_template.h"

namespace tarv::res {

const ui::DialogTemplate& macroRecorderTemplate();  // dialog 110
const ui::DialogTemplate& endRecordingTemplate();   // dialog 111
const ui::DialogTemplate& editMacroTemplate();      // dialog 112
const ui::DialogTemplate& passwordTemplate();       // dialog 117
const ui::DialogTemplate& changePasswordTemplate(); // dialog 118

} // namespace tarv::res
