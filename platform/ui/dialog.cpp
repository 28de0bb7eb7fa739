/*
 * Gives the optional parts of a dialog's handler and window their defaults: messages answer 0,
 * events do nothing, and keys and the close request count as not taken.
 */
#include "platform/ui/dialog.h"

namespace tarv::ui {

LResult DialogHandler::handleMessage(Message, WParam, LParam) {
    return 0;
}

void DialogHandler::onSize(bool) {}

bool DialogHandler::handlesClose() const {
    return false;
}

void DialogHandler::onClose() {}

bool DialogHandler::onNavigationKey(NavigationKey) {
    return false;
}

void DialogHandler::onDrawItem(const DrawItem&, Painter&) {}

DialogWindow::~DialogWindow() = default;

LResult DialogWindow::sendControlMessage(int, Message, WParam, LParam) {
    return 0;
}

} // namespace tarv::ui
