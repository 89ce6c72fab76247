// JBIG2 (ITU-T T.88) generic-region coding of a whole bitmap, as PDF's /JBIG2Decode filter
// reads it: an embedded stream (no file header) of a page information segment and one
// immediate generic region, arithmetic-coded with template 0 and typical prediction.
#pragma once

#include <string>

#include "images/Bilevel.h"

namespace tamsel {

// The segments that decode, through /JBIG2Decode, to exactly `bitmap`'s samples. PDF reads a
// JBIG2 1 (black) as the sample 0, so the coder codes the samples inverted. The bitmap has at
// least one pixel and no more than kMaxBilevelPixels.
std::string Jbig2GenericEncode(const TBitmap& bitmap);

}  // namespace tamsel
