// What the passes of one run share: the caller's cancel flag and callbacks, the result, the
// output.
#pragma once

#include "optimiser/Tamsel.h"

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
};

}  // namespace tamsel
