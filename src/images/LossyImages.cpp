/*
 * Re-encodes one image object for the lossy modes. It decodes the stored data, expands palette
 * indices to colours, and downsamples when asked. It then tries JPEG and keeps the result only if
 * decoding it again stays within kLowestKeptSsim of the samples; otherwise it writes resampled
 * samples deflated with PNG predictors. A result is kept only when it is smaller than the original
 * object, and the outcome reports re-encoding, resampling and the SSIM reached.
 */
#include "images/LossyImages.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "filters/Flate.h"
#include "filters/Predictor.h"
#include "images/JpegEncode.h"
#include "images/Resample.h"
#include "images/Ssim.h"
#include "optimiser/StreamShrinker.h"

namespace tamsel {

namespace {

using TKind = TDirectValue::TKind;

// Images with at most this many colours (grey levels for grey) are screenshots and diagrams:
// JPEG would blur their edges and rarely make them smaller.
constexpr size_t kFewColours = 256;
constexpr size_t kFewGreyLevels = 32;

// Packs each pixel's samples, at most four bytes, into one integer and stops once the limit is
// passed. For example, grey with a 33rd distinct level returns false.
bool HasFewColours(const TPixels& pixels) {
    const size_t limit = pixels.Channels == 1 ? kFewGreyLevels : kFewColours;
    std::unordered_set<uint32_t> colours;
    const size_t step = static_cast<size_t>(pixels.Channels);
    // A trailing partial pixel is not read.
    for (size_t at = 0; at + step <= pixels.Samples.size(); at += step) {
        uint32_t colour = 0;
        for (size_t c = 0; c < step; ++c) colour = colour << 8 | pixels.Samples[at + c];
        if (colours.insert(colour).second && colours.size() > limit) return false;
    }
    return true;
}

std::optional<TPixels> SamplesOf(const TImageData& data, const TLossyImage& image,
                                 TDecodeLimits& limits) {
    const auto* width = data.Dictionary.Find("/Width");
    const auto* height = data.Dictionary.Find("/Height");
    // Both keys must be present and hold integers, or nothing is decoded.
    if (!width || !height || !width->Integer() || !height->Integer()) return std::nullopt;
    TPixels pixels;
    // JPEG data brings its own size and channels, which are checked below against the dictionary.
    if (data.Jpeg) {
        auto decoded = JpegDecode(data.Data, limits);
        if (!decoded) return std::nullopt;
        pixels = std::move(*decoded);
    } else {
        pixels.Width = static_cast<int>(*width->Integer());
        pixels.Height = static_cast<int>(*height->Integer());
        pixels.Channels = image.Channels;
        // Raw data must hold at least Width × Height × Channels bytes; for example, 100×50 RGB
        // needs 15 000.
        if (pixels.Size() > data.Data.size()) return std::nullopt;
        // Data past the last row is padding that no reader shows.
        pixels.Samples.assign(data.Data.begin(),
                              data.Data.begin() + static_cast<std::ptrdiff_t>(pixels.Size()));
    }
    // For JPEG this is what ties the frame's size to the dictionary's.
    if (pixels.Width != *width->Integer() || pixels.Height != *height->Integer()) {
        return std::nullopt;
    }
    if (!image.Indexed) return pixels;
    // The palette's colours in place of the indices; an index past the palette takes its last
    // colour, as readers show it.
    TPixels expanded;
    expanded.Width = pixels.Width;
    expanded.Height = pixels.Height;
    expanded.Channels = image.BaseChannels;
    expanded.Samples.resize(expanded.Size());
    const size_t colours = image.Palette.size() / static_cast<size_t>(image.BaseChannels);
    const auto base = static_cast<size_t>(image.BaseChannels);
    for (size_t i = 0; i < pixels.Samples.size(); ++i) {
        // Each sample is one index. With a 4-colour palette, index 9 takes colour 3.
        const size_t index = std::min<size_t>(pixels.Samples[i], colours - 1);
        std::copy_n(image.Palette.data() + index * base, base, expanded.Samples.data() + i * base);
    }
    return expanded;
}

// Replaces the first entry with that key in place, which keeps its position, or appends a new
// entry.
void SetEntry(TDirectValue& dictionary, const std::string& key, TDirectValue value) {
    for (TDirectEntry& entry : dictionary.Entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    dictionary.Entries.push_back({key, std::move(value)});
}

TDirectValue Number(int value) {
    TDirectValue number;
    number.Kind = TKind::Number;
    number.Text = std::to_string(value);
    return number;
}

// The image's dictionary for samples of `pixels`' size, 8 bits each; an Indexed image that was
// expanded takes its base colour space.
TDirectValue DictionaryFor(const TImageData& data, const TLossyImage& image, const TPixels& pixels,
                           bool expanded) {
    TDirectValue dictionary = data.Dictionary;
    SetEntry(dictionary, "/Width", Number(pixels.Width));
    SetEntry(dictionary, "/Height", Number(pixels.Height));
    SetEntry(dictionary, "/BitsPerComponent", Number(8));
    if (expanded) {
        TDirectValue space;
        // Keyword is used so the base space's text is copied unparsed.
        space.Kind = TKind::Keyword;  // written as it stands
        space.Text = image.BaseColorSpace;
        SetEntry(dictionary, "/ColorSpace", std::move(space));
    }
    return dictionary;
}

std::string Deflated(const std::string& object, const TDirectValue& dictionary,
                     const TPixels& pixels) {
    const std::string samples(pixels.Samples.begin(), pixels.Samples.end());
    const auto colours = static_cast<size_t>(pixels.Channels);
    // Each filter compares a pixel with the one Channels bytes before it, which matches /Colors in
    // the parameters below.
    const std::string predicted = PngAdaptiveEncode(samples, pixels.RowBytes(), colours);
    const std::string data = FlateEncodeStrongest(predicted, false, nullptr);
    return StreamObjectWith(object, dictionary, "/Filter/FlateDecode",
                            "/DecodeParms<</Predictor 15/Colors " + std::to_string(colours) +
                                "/BitsPerComponent 8/Columns " + std::to_string(pixels.Width) +
                                ">>",
                            data);
}

}  // namespace

TLossyOutcome LossyImageObject(const std::string& object, int64_t dataLength,
                               const TLossyImage& image, int quality, TDecodeLimits& limits) {
    TLossyOutcome outcome;
    // Any failure here or below returns the empty outcome, and the object stays as it is.
    const auto data = DecodeImageObject(object, dataLength, limits);
    if (!data) return outcome;
    const auto source = SamplesOf(*data, image, limits);
    if (!source) return outcome;
    std::optional<TPixels> resampled;
    if (image.Resample) {
        // Downsamples to the width and height already chosen in image.
        resampled = Downsample(*source, image.Width, image.Height);
        if (!resampled) return outcome;
    }
    const TPixels& pixels = resampled ? *resampled : *source;
    // These never go to JPEG: a soft mask, a palette image, or raw samples with few colours. A
    // JPEG source is already lossy, so its colours are not counted.
    const bool lossless = image.SoftMask || image.Indexed || (!data->Jpeg && HasFewColours(pixels));
    std::optional<std::string> best;
    if (!lossless) {
        // JPEG again: only with a real gain when nothing was resampled.
        auto jpeg = JpegEncode(pixels, quality);
        // Without resampling, the new JPEG must be smaller than the stored data by the fraction
        // kJpegAgainGain. With resampling, any JPEG goes on to the check.
        const bool worth = jpeg && (resampled || static_cast<double>(jpeg->size()) <
                                                     static_cast<double>(data->Data.size()) *
                                                         (1 - kJpegAgainGain));
        // The check decode keeps the size cap but takes nothing from the shared budget.
        TDecodeLimits check{limits.MaxSize, nullptr};
        const auto again = worth ? JpegDecode(*jpeg, check) : std::nullopt;
        const double ssim = again ? Ssim(*again, pixels) : 0;
        if (again && ssim >= kLowestKeptSsim) {
            // Not expanded: Indexed images are always lossless, so they never reach this branch.
            TDirectValue dictionary = DictionaryFor(*data, image, pixels, false);
            best = StreamObjectWith(object, dictionary, "/Filter/DCTDecode", "", *jpeg);
            outcome.Reencoded = true;
            outcome.Ssim = ssim;
        }
    }
    // Without resampling and without an accepted JPEG, nothing is rewritten.
    if (!best && resampled) {
        // Few colours, a soft mask, or JPEG too far from the samples: the resampled samples
        // deflated. JPEG data resampled this way is still lossy once, so it counts as such.
        best = Deflated(object, DictionaryFor(*data, image, pixels, image.Indexed), pixels);
    }
    // Returns a fresh outcome rather than the partly filled one, so Reencoded and Ssim are not
    // reported for an object that is not kept.
    if (!best || best->size() >= object.size()) return TLossyOutcome{};
    outcome.Resampled = resampled.has_value();
    outcome.Object = std::move(best);
    return outcome;
}

}  // namespace tamsel
