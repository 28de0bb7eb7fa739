// The client of tarvex's bus interface: tarvex-ctl's requests, and a second tarvex asking the
// first to bring its form forward.
#pragma once

#include "platform/core/result.h"
#include "scheduler/engine/event_control.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sd_bus;

namespace tarv::control {

// A call that found no scheduler on the bus fails with this code.
inline constexpr int kNoScheduler = 1004;

class ControlClient {
  public:
    // Connects to the session bus; fails when there is none or it does not answer in time.
    static Result<std::unique_ptr<ControlClient>> connect(std::chrono::milliseconds timeout);
    ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // True when a scheduler owns its bus name now.
    bool schedulerRuns();

    // The scheduler's refusals carry kControlRefused, kControlNotFound or
    // kControlPasswordRequired and its sentence; a scheduler gone meanwhile kNoScheduler.
    Result<EventSummary> add(const AddRequest& request);
    Result<std::vector<EventSummary>> list();
    Result<EventSummary> show(std::string_view title);
    Status remove(std::string_view title, std::string_view password);
    Status setDisabled(std::string_view title, bool disabled);
    Status run(std::string_view title);
    // Local ISO 8601 texts.
    Result<std::vector<std::string>> next(std::string_view title, std::uint32_t count);
    Status raise();

  private:
    explicit ControlClient(sd_bus* bus, std::chrono::milliseconds timeout);

    sd_bus* m_bus;
    std::chrono::milliseconds m_timeout;
};

} // namespace tarv::control
