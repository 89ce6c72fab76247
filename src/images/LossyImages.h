// The lossy image lever on one image object, as the copier wrote it: its samples decoded,
// resampled to the plan's size, and written again as JPEG (continuous tone) or deflated with
// PNG predictors (few colours, soft masks). Nothing but the stream's data and its dictionary's
// /Width, /Height, /Filter, /DecodeParms, /BitsPerComponent, /ColorSpace and /Length changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "filters/DecodeBudget.h"
#include "images/LossyPlan.h"

namespace tamsel {

struct TLossyOutcome {
    std::optional<std::string> Object;  // the new object, only when it is smaller
    bool Resampled = false;
    bool Reencoded = false;  // written as JPEG anew
    double Ssim = 1;         // of the JPEG written against the samples it was made from
};

// A re-encoded image must keep at least this SSIM against its source at the new size; below it
// the image keeps its samples (resampled losslessly, or as it came).
inline constexpr double kLowestKeptSsim = 0.9;

// JPEG data that is not resampled is encoded again only when that saves at least this share of
// its bytes: every generation of JPEG loses a little, which a small gain does not pay for.
inline constexpr double kJpegAgainGain = 0.1;

// Never throws for the image's sake: data it cannot decode, or past `limits`, keeps the object.
TLossyOutcome LossyImageObject(const std::string& object, int64_t dataLength,
                               const TLossyImage& image, int quality, TDecodeLimits& limits);

}  // namespace tamsel
