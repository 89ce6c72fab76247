// CCITT Group 4 (T.6) coding of bilevel bitmaps through libtiff's fax codec, which works only
// inside a TIFF: the data goes in and out of a TIFF held in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "images/Bilevel.h"

namespace tamsel {

// The Group 4 data of `bitmap`, coding the samples' 1 bits as black: a filter with /BlackIs1
// true gives them back. Nothing when libtiff fails or complains.
std::optional<std::string> CcittG4Encode(const TBitmap& bitmap);

// The bitmap that Group 4 `data` holds, `width` × `height` pixels, with black as the sample 1
// when `blackIs1` and as 0 otherwise (PDF's /BlackIs1). Nothing when the data is damaged (any
// error or warning of the decoder: readers would differ on what it shows) or the bitmap is
// larger than kMaxBilevelPixels.
std::optional<TBitmap> CcittG4Decode(std::string_view data, uint32_t width, uint32_t height,
                                     bool blackIs1);

}  // namespace tamsel
