// One progress bar over a whole run. The core reports each pass from 0 to 100 again (examining,
// each round of merging, writing); the bar gives every phase its own share of 0..100 in the
// order of a run, so that it never goes back. The window's bar and the command line's both
// show it.
#pragma once

#include <cstdint>

#include "optimiser/TamselPhase.h"

namespace tamsel {

// The share of the bar (percent) of each phase, from the time each takes of a run (bench/cancel
// measures it). A plain run examines a typical file in a quarter of its time and writes in the
// rest; files of large streams spend nearly all of it writing. The strongest run examines in
// under a twentieth, merges in a tenth (typical) to a third (many images, whose data it
// decodes to compare) and spends the rest compressing while it writes.
struct TPhaseWeights {
    int32_t Examining;
    int32_t Merging;
    int32_t Optimising;
};
inline constexpr TPhaseWeights kPlainRunWeights{25, 0, 75};
inline constexpr TPhaseWeights kStrongestRunWeights{5, 20, 75};

class TRunProgress {
  public:
    explicit TRunProgress(bool MaxCompression);

    // The bar's value, 0..100, for `Position` (0..100) of the current pass of `Phase`. Never
    // less than the value before.
    int32_t Value(TRunPhase Phase, int32_t Position);

  private:
    // Where the current pass starts on the bar and how much of it the pass may fill.
    void StartPass(TRunPhase Phase);

    TPhaseWeights weights_;
    TRunPhase phase_ = TRunPhase::Examining;
    bool started_ = false;
    int32_t lastPosition_ = 0;
    double passStart_ = 0;
    double passWidth_ = 0;
    double mergingLeft_ = 0;  // what the rounds of merging after this one may still fill
    int32_t value_ = 0;
};

}  // namespace tamsel
