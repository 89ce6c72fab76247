// Downsampling of decoded images. pixman's separable convolution does the filtering: each output
// pixel is the average of the source area it covers, so that fine detail averages out instead of
// aliasing.
#pragma once

#include <optional>

#include "images/ImagePixels.h"

namespace tamsel {

// The image at `width` × `height` (each no larger than the source's and at least 1); nothing for
// a channel count that is not 1, 3 or 4 or a size out of range.
std::optional<TPixels> Downsample(const TPixels& source, int width, int height);

}  // namespace tamsel
