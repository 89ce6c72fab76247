// JPEG data as libjpeg reads it, for judging JPEG data that the core wrote: its pixels after
// libjpeg's usual colour conversion, how libjpeg understood its colours, and its markers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel::test {

struct JpegImage {
    std::string error;  // libjpeg's message when it failed; the rest is empty then
    unsigned width = 0;
    unsigned height = 0;
    int components = 0;
    int colorSpace = 0;  // libjpeg's J_COLOR_SPACE of the data
    bool jfif = false;
    bool adobe = false;
    int adobeTransform = -1;
    bool progressive = false;
    bool arithmetic = false;
    int warnings = 0;
    std::string pixels;  // rows of samples in libjpeg's default output colour space
    // Application markers and comments: marker code, data.
    std::vector<std::pair<int, std::string>> markers;
};

JpegImage DecodeJpeg(std::string_view jpeg);

// The application markers of `image` with the given code, in order.
std::vector<std::string> MarkersOf(const JpegImage& image, int code);

// A grey progressive JPEG file, `width` by `height`, of three scans (all the DC coefficients,
// then the AC ones less their low bit, then that bit), whose DC scan is then repeated `repeats`
// times more, or its first AC scan when `repeatAc`. A repeated DC scan at full precision is valid
// and draws the same picture; a repeated AC scan makes libjpeg warn (the coefficients were already
// there).
std::string JpegWithRepeatedScans(unsigned width, unsigned height, int repeats,
                                  bool repeatAc = false);

}  // namespace tamsel::test
