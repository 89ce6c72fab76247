// What the passes of one run share: the caller's cancel flag and callbacks, the result, the
// output.
#pragma once

#include <atomic>
#include <chrono>
#include <future>

#include "optimiser/Tamsel.h"
#include "platform/Exceptions.h"

namespace tamsel {

struct TTamsel::RunState {
    const std::atomic<bool>* cancelFlag;
    const TProgressProc& progress;
    ::tamsel::PhaseWindow* phaseWindow;
    TCleanResult& result;
    TFileStream& output;

    void SetPhase(TRunPhase phase) const {
        if (phaseWindow) phaseWindow->SetPhase(phase);
    }
    // The flag that may stop a wait inside a pass; like the progress checks, none without a
    // callback.
    const std::atomic<bool>* WaitCancel() const { return progress ? cancelFlag : nullptr; }
};

// Raised inside a pass that sees the cancel flag while it waits; the run ends as cancelled.
class TRunCancelled : public Exception {
  public:
    TRunCancelled() : Exception("cancelled") {}
};

// The result of work on the compression pool. `cancel` (may be null) is read while it is not
// ready: one large stream may take seconds, and a cancel then ends the wait with TRunCancelled
// at once, leaving the work to end on its own.
template <typename T>
T WaitForResult(std::future<T>& result, const std::atomic<bool>* cancel) {
    constexpr std::chrono::milliseconds kCancelPoll{20};
    if (cancel) {
        while (result.wait_for(kCancelPoll) != std::future_status::ready) {
            if (cancel->load()) throw TRunCancelled();
        }
    }
    return result.get();
}

}  // namespace tamsel
