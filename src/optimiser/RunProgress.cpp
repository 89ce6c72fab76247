#include "optimiser/RunProgress.h"

#include <algorithm>
#include <cmath>

#include "analysis/PDFAnalyst.h"

namespace tamsel {

namespace {
// What writing one object costs besides its bytes, in bytes of stream work: rendering and
// placing it.
constexpr int64_t kObjectWork = 64;
}  // namespace

TWorkMeter::TWorkMeter(const TPDFAnalyst& analyst) : analyst_(analyst) {
    for (int32_t n = 1; n < analyst.ObjectCount; ++n) {
        const TObjectLocation where = analyst.Locate(n);
        if (where.Kind == TObjectLocation::TKind::InFile) starts_.push_back(where.Offset);
    }
    starts_.push_back(analyst.Stream ? analyst.Stream->Size() : 0);
    std::sort(starts_.begin(), starts_.end());
}

int64_t TWorkMeter::WorkOf(int32_t n) const {
    const TObjectLocation where = analyst_.Locate(n);
    if (where.Kind != TObjectLocation::TKind::InFile) return kObjectWork;
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), where.Offset);
    return kObjectWork + (next == starts_.end() ? 0 : *next - where.Offset);
}

bool TWorkMeter::Done(int64_t work) {
    done_ += work;
    const int32_t now = Position();
    if (now == reported_) return false;
    reported_ = now;
    return true;
}

int32_t TWorkMeter::Position() const {
    if (total_ <= 0) return 0;
    return static_cast<int32_t>(std::min<int64_t>(100, done_ * 100 / total_));
}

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
