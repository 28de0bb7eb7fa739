// Test backend of the notification port: every notification kept, in order.
#pragma once

#include "platform/notify/notifier.h"

#include <vector>

namespace tarv::fake {

class FakeNotifier final : public Notifier {
  public:
    void notify(const Notification& notification) override;
    const std::vector<Notification>& notifications() const { return m_notifications; }

  private:
    std::vector<Notification> m_notifications;
};

} // namespace tarv::fake
