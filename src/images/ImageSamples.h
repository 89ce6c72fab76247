// What an image's dictionary says about the layout of its samples, read so that a lever may
// rewrite them exactly: the size, the depth, the samples per pixel and the kind of colour space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "analysis/DirectValue.h"

namespace tamsel {

struct TImageLayout {
    // How the samples map to colours, as far as a lever must know it.
    enum class TSpace {
        Gray,        // DeviceGray
        Rgb,         // DeviceRGB
        Cmyk,        // DeviceCMYK
        Indexed,     // an index into a palette: values are not intensities
        Continuous,  // ICC, calibrated, Lab, Separation, DeviceN: intensities, mapped by a profile
        Unknown,     // named through a reference: could be a palette
    };
    int64_t Width = 0;
    int64_t Height = 0;
    int Bits = 0;        // bits per component
    int Components = 0;  // samples per pixel
    TSpace Space = TSpace::Unknown;
    bool HasSoftMask = false;   // /SMask, whose /Matte (when there is one) names colours
    bool Interpolated = false;  // /Interpolate true

    size_t RowBytes() const { return static_cast<size_t>((Width * Components * Bits + 7) / 8); }
    size_t DataBytes() const { return RowBytes() * static_cast<size_t>(Height); }
};

// The layout of an image XObject whose samples may be rewritten: nothing for anything else, and
// for a stencil mask, an image with /Decode or a colour-key /Mask (both speak of sample values),
// a depth other than 1, 2, 4, 8 or 16, or sizes beyond reason. When the colour space is named
// through a reference, the samples per pixel are inferred from `dataSize`, and only when one
// count fits.
std::optional<TImageLayout> ImageLayoutOf(const TDirectValue& dictionary, size_t dataSize);

}  // namespace tamsel
