// The lossy image lever's plan for one run: which image objects it works on, and at what size.
// Made from the input before any object is written, since an image's size depends on every place
// it is drawn and its soft mask's on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "images/ImageMode.h"

namespace tamsel {

class TObjectReader;

// What the lever does with one image object (by its input number).
struct TLossyImage {
    int Width = 0;  // the size to write: the source's when it is not resampled
    int Height = 0;
    bool Resample = false;
    // Samples per pixel of unfiltered data (JPEG data says its own); for an Indexed image, 1.
    int Channels = 0;
    // A soft mask: resampled with its image, always lossless.
    bool SoftMask = false;
    // An Indexed image: the base colour space as the output writes it, its samples per pixel
    // and the palette (base samples of each index, in order). Such images have few colours:
    // they stay lossless, and only resampling turns them into their base colour space.
    bool Indexed = false;
    std::string BaseColorSpace;
    int BaseChannels = 0;
    std::string Palette;
};

struct TLossyPlan {
    TLossySettings Settings;
    std::unordered_map<int32_t, std::shared_ptr<const TLossyImage>> Images;
    // Drawn images that the lever cannot carry through (Separation, DeviceN, JPX, a /Decode or
    // colour-key /Mask it could not keep right, 16-bit samples): left as they are.
    int32_t ImagesLeft = 0;
};

// The run's view of its objects: whether input object n is written (in use and not merged into
// another), the one it was merged into (n itself when none), and its number in the output
// (-1 when it goes).
struct TLossyRunView {
    std::function<bool(int32_t)> Written;
    std::function<int32_t(int32_t)> MergeTarget;
    std::function<int32_t(int32_t)> NewNumber;
};

// Plans the lever over the document that `reader` reads. An image is resampled only when every
// use of it is known: the walk of the content streams finished, and nothing but the resource
// dictionaries it interpreted (and, for a soft mask, its one image) refers to it. Never throws
// for the document's sake: what cannot be read is left out of the plan.
TLossyPlan PlanLossyImages(TObjectReader& reader, const TLossySettings& settings,
                           const TLossyRunView& run);

}  // namespace tamsel
