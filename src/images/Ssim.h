// The structural similarity (SSIM) of two images of one size: the measure by which the lossy
// levers report how close a re-encoded image stays to its source.
#pragma once

#include "images/ImagePixels.h"

namespace tamsel {

// The mean SSIM over 8 × 8 windows (every fourth position) and over the channels, from -1 to 1
// (1 for identical images); 0 when the sizes or channel counts differ. Images smaller than a
// window count as one window.
double Ssim(const TPixels& a, const TPixels& b);

}  // namespace tamsel
