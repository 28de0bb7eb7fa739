#include "platform/notify/notifier.h"

namespace tarv {

Notifier::~Notifier() = default;

} // namespace tarv
