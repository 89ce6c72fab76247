// One progress bar over a whole run. The core reports each pass from 0 to 100 again (examining,
// each round of merging, writing); the bar gives every phase its own share of 0..100 in the
// order of a run, so that it never goes back. The window's bar and the command line's both
// show it.
#pragma once

#include <cstdint>
#include <vector>

#include "optimiser/TamselPhase.h"

namespace tamsel {

class TPDFAnalyst;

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

// How far the strongest run's writing pass has come, by the work it has done rather than by the
// objects it has passed: a file's time goes into compressing its streams, and a few large
// streams among many small objects held the bar near its end for most of the run. The work of
// an object is its bytes in the input (a stream object's data is nearly all of them) plus a
// little for each object, counted per file before anything is written.
class TWorkMeter {
  public:
    explicit TWorkMeter(const TPDFAnalyst& analyst);

    // The work of object `n` of the input.
    int64_t WorkOf(int32_t n) const;
    // Adds `work` to the total expected (each object that will be written, before the pass).
    void Expect(int64_t work) { total_ += work; }
    // Counts `work` as done; true when the position has moved since it last said so.
    bool Done(int64_t work);
    // 0..100.
    int32_t Position() const;

  private:
    // The offsets at which objects stand in the input, sorted, and where the file ends: an
    // object reaches from its offset to the next one.
    std::vector<int64_t> starts_;
    const TPDFAnalyst& analyst_;
    int64_t total_ = 0;
    int64_t done_ = 0;
    int32_t reported_ = -1;
};

}  // namespace tamsel
