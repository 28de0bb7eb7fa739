// The one way a composition root picks a backend from the session: a table of candidates in
// order of preference, each with the facts it needs and a way to open it. A new desktop's
// backend is one more row of the root's table.
#pragma once

#include "platform/core/result.h"
#include "platform/session/session_facts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarv {

template <typename Backend> struct BackendCandidate {
    // For messages: "the sway IPC", "KWin's fake input".
    std::string name;
    // Whether the session has what the backend needs; cheap, from the facts alone.
    std::function<bool(const SessionFacts&)> fits;
    // The backend, or why it did not open although the session seemed to fit.
    std::function<Result<std::unique_ptr<Backend>>(const SessionFacts&)> open;
};

template <typename Backend> struct ChosenBackend {
    std::unique_ptr<Backend> backend; // nullptr when none fitted and opened
    std::string name;
    // One sentence per candidate that fitted but failed to open, in the order tried.
    std::vector<std::string> failures;
};

// The first candidate that fits the session and opens.
template <typename Backend>
ChosenBackend<Backend> chooseBackend(const SessionFacts& facts,
                                     const std::vector<BackendCandidate<Backend>>& candidates) {
    ChosenBackend<Backend> chosen;
    for (const BackendCandidate<Backend>& candidate : candidates) {
        if (!candidate.fits(facts))
            continue;
        Result<std::unique_ptr<Backend>> opened = candidate.open(facts);
        if (opened && *opened) {
            chosen.backend = std::move(*opened);
            chosen.name = candidate.name;
            return chosen;
        }
        chosen.failures.push_back(candidate.name + ": " +
                                  (opened ? std::string("it did not open") : opened.error().message));
    }
    return chosen;
}

} // namespace tarv
