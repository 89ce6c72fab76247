// What the passes of one run share: the caller's cancel flag and callbacks, the result, the
// output.
#pragma once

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

}  // namespace tamsel
