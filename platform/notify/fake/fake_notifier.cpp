/*
 * Appends a copy of each notification to a list, sending nothing.
 */
#include "platform/notify/fake/fake_notifier.h"

namespace tarv::fake {

void FakeNotifier::notify(const Notification& notification) {
    m_notifications.push_back(notification);
}

} // namespace tarv::fake
