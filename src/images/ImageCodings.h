// The ways the strongest run may write an image's samples under Flate besides those it tries
// for every stream: each exact reduced form (see ColourReduction.h) with PNG filters chosen per
// row and without a predictor. The run deflates them all and keeps the smallest.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/DirectValue.h"
#include "images/ColourReduction.h"

namespace tamsel {

struct TImageCoding {
    TDirectValue Dictionary;  // the image's dictionary for these samples (coding keys aside)
    std::string Parms;        // "/DecodeParms<<…>>" for a predictor, or empty
    std::string Data;         // what is deflated
};

// `samples` are the image's decoded samples, with any predictor undone.
std::vector<TImageCoding> ReducedImageCodings(const TDirectValue& dictionary,
                                              const std::string& samples,
                                              const TReductionOptions& options);

// The parameters of PNG predictors over samples of that layout.
std::string PngPredictorParms(const TImageLayout& layout);

}  // namespace tamsel
