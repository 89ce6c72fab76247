#include "optimiser/RunProgress.h"

#include <algorithm>
#include <cmath>

namespace tamsel {

TRunProgress::TRunProgress(bool MaxCompression)
    : weights_(MaxCompression ? kStrongestRunWeights : kPlainRunWeights) {}

void TRunProgress::StartPass(TRunPhase Phase) {
    const int32_t examining = weights_.Examining;
    const int32_t merging = weights_.Merging;
    switch (Phase) {
        case TRunPhase::Examining:
            passStart_ = 0;
            passWidth_ = examining;
            break;
        case TRunPhase::Merging:
            // The number of rounds is known only at the end: each round fills half of what is
            // left to merging, so that any number of them fits.
            if (phase_ != TRunPhase::Merging || !started_) {
                passStart_ = examining;
                mergingLeft_ = merging;
            } else {
                passStart_ += passWidth_;
            }
            passWidth_ = mergingLeft_ / 2;
            mergingLeft_ -= passWidth_;
            break;
        case TRunPhase::Optimising:
            passStart_ = examining + merging;
            passWidth_ = weights_.Optimising;
            break;
    }
    started_ = true;
    phase_ = Phase;
}

int32_t TRunProgress::Value(TRunPhase Phase, int32_t Position) {
    Position = std::clamp(Position, 0, 100);
    // A new phase, or a pass of the same phase that starts from the beginning again.
    if (!started_ || Phase != phase_ || Position < lastPosition_) StartPass(Phase);
    lastPosition_ = Position;
    const auto here = static_cast<int32_t>(std::floor(passStart_ + passWidth_ * Position / 100));
    value_ = std::max(value_, std::min(here, 100));
    return value_;
}

}  // namespace tamsel
