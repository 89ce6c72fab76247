// Exact rewritings of an image's samples in fewer bits: 16-bit samples whose two bytes are
// equal as 8-bit, RGB whose pixels are all grey as DeviceGray, at most 256 colours as an
// index into a palette, and 8-bit intensities that use only the values of a smaller depth at
// that depth. Each decodes to the same colours as the samples it stands for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/DirectValue.h"
#include "filters/DecodeBudget.h"
#include "images/ImageSamples.h"

namespace tamsel {

// The high bytes of 16-bit samples, when every low byte equals its high byte (a value v·257
// stands for v/255, as v at 8 bits does); nothing otherwise.
std::optional<std::string> EightBitOf16(const std::string& samples);

// One sample per pixel of 8-bit RGB samples whose three are equal in every pixel; nothing
// otherwise.
std::optional<std::string> GreyOfRgb(const std::string& samples);

// The smallest depth (1, 2, 4 or 8) at which every 8-bit intensity in `samples` is exactly a
// value: v at depth d stands for v/(2^d−1), so 8-bit values must be multiples of 255/(2^d−1).
int SmallestIntensityDepth(const std::string& samples);

// The smallest depth (1, 2, 4 or 8) that holds every 8-bit index in `samples`.
int SmallestIndexDepth(const std::string& samples);

// Packs rows of `samplesPerRow` values (each below 2^bits), most significant bits first, each
// row starting on a byte.
std::string PackedRows(const std::string& values, size_t samplesPerRow, int bits);

// The 8-bit samples divided by 255/(2^bits−1), packed at `bits`.
std::string IntensitiesAtDepth(const std::string& samples, size_t samplesPerRow, int bits);

// Pixels of `components` 8-bit samples as indices into a palette of their distinct colours
// (in ascending order of their bytes), when there are at most 256.
struct TPalette {
    std::string Colours;  // each colour's samples, one colour after another
    std::string Indices;  // one byte per pixel
};
std::optional<TPalette> PaletteOf(const std::string& samples, int components);

// An image's samples as another dictionary (the image's, with /ColorSpace and
// /BitsPerComponent replaced) takes them.
struct TImageForm {
    TDirectValue Dictionary;
    TImageLayout Layout;
    std::string Samples;
};

struct TReductionOptions {
    // A palette is written as a string in the dictionary: not where the output's strings are
    // sealed elsewhere (an encrypted output).
    bool MayAddStrings = true;
    // Takes the bytes of the forms made; null for no bound but the samples' own size.
    TDecodeBudget* Budget = nullptr;
};

// The forms smaller in samples than `samples` (as `dictionary` lays them out) that decode to
// the same colours: at most one with the same kind of colours (perhaps grey) at a smaller depth,
// and one with a palette. None when the image is not one whose samples may be rewritten (see
// ImageLayoutOf), the samples do not fill it exactly, or nothing is smaller. A soft mask keeps
// its image's colour space, since its /Matte names colours in it; ICC-based and other
// profiled colours keep theirs, since their grey need not be the profile's.
std::vector<TImageForm> ReducedImageForms(const TDirectValue& dictionary,
                                          const std::string& samples,
                                          const TReductionOptions& options = {});

}  // namespace tamsel
