// The lever on bilevel images (1-bit grey images and image masks) under --max: their pixels
// coded as CCITT Group 4 and as JBIG2 generic regions, for the stream shrinker to weigh against
// its Flate forms. The samples stay exactly the same bits, so /Decode and /ImageMask keep
// their meaning.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/DirectValue.h"
#include "filters/DecodeBudget.h"
#include "images/Bilevel.h"

namespace tamsel {

// The bitmap of an image whose filters are undone into `data` (`predictorParms` names the PNG
// predictor still in it, or is null); nothing when the stream is not a bilevel image the coders
// take, or the data does not hold its rows.
std::optional<TBitmap> BilevelBitmap(const TDirectValue& dictionary, std::string_view data,
                                     const TDirectValue* predictorParms);

// The bitmap of a bilevel image coded as CCITT Group 4 (its only filter), decoded within
// `limits`; nothing for any other stream, for data that does not decode cleanly, or when the
// limits are passed (then marked exceeded).
std::optional<TBitmap> CcittImageBitmap(const TDirectValue& dictionary, std::string_view data,
                                        TDecodeLimits& limits);

// A stream's data with the /Filter and /DecodeParms entries that undo it.
struct TBilevelForm {
    std::string Filter;
    std::string Parms;
    std::string Data;
};

// The smaller of the Group 4 and (where `jbig2`, for outputs of PDF 1.4 or later) JBIG2 codings
// of `bitmap`; nothing when no coder could take it.
std::optional<TBilevelForm> SmallestBilevelForm(const TBitmap& bitmap, bool jbig2);

}  // namespace tamsel
