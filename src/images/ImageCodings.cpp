/*
 * Turns each exact reduced form of an image into two candidate codings: one whose samples pass
 * through per-row adaptive PNG filters, with the matching predictor parameters, and one with the
 * samples unfiltered and no parameters. The caller deflates every candidate and keeps the
 * smallest.
 */
#include "images/ImageCodings.h"

#include <algorithm>

#include "filters/Predictor.h"

namespace tamsel {

std::string PngPredictorParms(const TImageLayout& layout) {
    return "/DecodeParms<</Predictor 15/Colors " + std::to_string(layout.Components) +
           "/BitsPerComponent " + std::to_string(layout.Bits) + "/Columns " +
           std::to_string(layout.Width) + ">>";
}

std::vector<TImageCoding> ReducedImageCodings(const TDirectValue& dictionary,
                                              const std::string& samples,
                                              const TReductionOptions& options) {
    std::vector<TImageCoding> codings;
    for (TImageForm& form : ReducedImageForms(dictionary, samples, options)) {
        // Filters look at whole bytes: a pixel of less than a byte is compared with the byte
        // before it.
        const auto pixelBytes =
            std::max<size_t>(1, static_cast<size_t>(form.Layout.Components * form.Layout.Bits) / 8);
        // For example, 4-bit grey gives 4 / 8 = 0 bytes, which is raised to 1, while 8-bit RGB
        // gives 3.
        codings.push_back({form.Dictionary, PngPredictorParms(form.Layout),
                           PngAdaptiveEncode(form.Samples, form.Layout.RowBytes(), pixelBytes)});
        // The form is moved from only after its filtered copy is made, and the empty Parms means
        // no /DecodeParms is written.
        codings.push_back({std::move(form.Dictionary), "", std::move(form.Samples)});
    }
    return codings;
}

}  // namespace tamsel
