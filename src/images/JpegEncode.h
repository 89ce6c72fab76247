// Decoding JPEG data to samples and encoding samples as JPEG, for the lossy image levers
// (libjpeg-turbo). Samples stay in the colour space they are stored in: CMYK data is neither
// inverted nor converted, so that an image's /Decode array means the same before and after.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "filters/DecodeBudget.h"
#include "images/ImagePixels.h"

namespace tamsel {

// The samples of baseline or progressive JPEG data: grey, RGB (from YCbCr or stored as RGB)
// or CMYK (from YCCK or stored as CMYK). Nothing for damaged data (warnings included), other
// component counts, or a size past `limits` (then marked exceeded).
std::optional<TPixels> JpegDecode(std::string_view jpeg, TDecodeLimits& limits);

// Baseline JPEG with optimised Huffman tables at `quality` (1–100): grey as one component, three
// samples as YCbCr (every decoder turns it back), four as CMYK with Adobe's marker.
std::optional<std::string> JpegEncode(const TPixels& pixels, int quality);

// The number of components that JPEG data's frame header declares, and its size; nothing when
// the header cannot be read.
struct TJpegFrame {
    int Width = 0;
    int Height = 0;
    int Components = 0;
};
std::optional<TJpegFrame> JpegFrameOf(std::string_view jpeg);

}  // namespace tamsel
