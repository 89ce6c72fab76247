#include "images/BilevelImage.h"

#include <bit>

#include "analysis/StreamObject.h"
#include "filters/Predictor.h"
#include "images/CcittFax.h"
#include "images/Jbig2Generic.h"

namespace tamsel {

namespace {

bool IsTrue(const TDirectValue* value) {
    return value && value->Kind == TDirectValue::TKind::Keyword && value->Text == "true";
}

std::optional<int64_t> IntegerOf(const TDirectValue& dictionary, const char* key) {
    const TDirectValue* value = dictionary.Find(key);
    return value ? value->Integer() : std::nullopt;
}

// The size of a bilevel image: an image mask, or a 1-bit image in DeviceGray (other spaces
// would ask readers to take these filters' output for colour indices, which not all do).
std::optional<TBitmap> BilevelShape(const TDirectValue& dictionary) {
    const TDirectValue* subtype = dictionary.Find("/Subtype");
    if (!subtype || !subtype->IsName("/Image")) return std::nullopt;
    const auto bits = IntegerOf(dictionary, "/BitsPerComponent");
    if (IsTrue(dictionary.Find("/ImageMask"))) {
        if (bits && *bits != 1) return std::nullopt;
    } else {
        const TDirectValue* space = dictionary.Find("/ColorSpace");
        if (bits != 1 || !space || !(space->IsName("/DeviceGray") || space->IsName("/G"))) {
            return std::nullopt;
        }
    }
    const auto width = IntegerOf(dictionary, "/Width");
    const auto height = IntegerOf(dictionary, "/Height");
    if (!width || !height || *width <= 0 || *height <= 0 || *width > (int64_t{1} << 20) ||
        *height > (int64_t{1} << 20) ||
        static_cast<uint64_t>(*width * *height) > kMaxBilevelPixels) {
        return std::nullopt;
    }
    return TBitmap{static_cast<uint32_t>(*width), static_cast<uint32_t>(*height), {}};
}

const TDirectValue* OnlyItem(const TDirectValue* value) {
    if (value && value->Kind == TDirectValue::TKind::Array) {
        return value->Items.size() == 1 ? &value->Items.front() : nullptr;
    }
    return value;
}

}  // namespace

std::optional<TBitmap> BilevelBitmap(const TDirectValue& dictionary, std::string_view data,
                                     const TDirectValue* predictorParms) {
    auto bitmap = BilevelShape(dictionary);
    if (!bitmap) return std::nullopt;
    const size_t rowBytes = bitmap->RowBytes();
    const size_t size = rowBytes * bitmap->Height;
    if (predictorParms) {
        // The predictor's rows are the ones its parameters give, which producers do not always
        // make the image's (Ghostscript leaves out /BitsPerComponent 1): the image then takes
        // its rows from the unfiltered bytes as they come, the last predictor row perhaps cut
        // short (its bytes as far as they go: each depends only on those before it).
        const auto rows = PngRowsOf(*predictorParms);
        if (!rows) return std::nullopt;
        const size_t tagged = rows->RowBytes + 1;
        const size_t tail = data.size() % tagged;
        std::string pixels(data);
        pixels.append(tail == 0 ? 0 : tagged - tail, '\0');
        if (!PngPredictorDecode(pixels, rows->RowBytes, rows->PixelBytes) || tail == 1 ||
            pixels.size() - (tail == 0 ? 0 : tagged - tail) < size) {
            return std::nullopt;
        }
        pixels.resize(size);
        bitmap->Rows = std::move(pixels);
    } else {
        // Readers take the rows they need and ignore what follows; short data they would pad
        // each in their own way.
        if (data.size() < size) return std::nullopt;
        bitmap->Rows.assign(data.substr(0, size));
    }
    return bitmap;
}

std::optional<TBitmap> CcittImageBitmap(const TDirectValue& dictionary, std::string_view data,
                                        TDecodeLimits& limits) {
    const TDirectValue* filter = OnlyItem(dictionary.Find("/Filter"));
    if (!filter || !(filter->IsName("/CCITTFaxDecode") || filter->IsName("/CCF"))) {
        return std::nullopt;
    }
    const TDirectValue* parms = OnlyItem(dictionary.Find("/DecodeParms"));
    if (!parms || parms->Kind != TDirectValue::TKind::Dictionary) return std::nullopt;
    const auto shape = BilevelShape(dictionary);
    if (!shape) return std::nullopt;
    // Group 4 (K < 0) as most producers write it: rows neither aligned nor ended by codes, as
    // wide as the image; the rows, where given, as many as the image's.
    const auto rows = IntegerOf(*parms, "/Rows");
    if (IntegerOf(*parms, "/K").value_or(0) >= 0 ||
        IntegerOf(*parms, "/Columns").value_or(1728) != shape->Width ||
        (rows && *rows != 0 && *rows != shape->Height) ||
        IsTrue(parms->Find("/EncodedByteAlign")) || IsTrue(parms->Find("/EndOfLine"))) {
        return std::nullopt;
    }
    const size_t size = shape->RowBytes() * shape->Height;
    if (size > limits.MaxSize || (limits.Budget && !limits.Budget->Take(size))) {
        limits.Exceeded = true;
        return std::nullopt;
    }
    return CcittG4Decode(data, shape->Width, shape->Height, IsTrue(parms->Find("/BlackIs1")));
}

std::optional<TBilevelForm> SmallestBilevelForm(const TBitmap& bitmap, bool jbig2) {
    // Group 4 codes white runs more cheaply than black ones: the more common sample is coded as
    // white, and /BlackIs1 says which that is.
    size_t ones = 0;
    for (char byte : bitmap.Rows)
        ones += static_cast<size_t>(std::popcount(static_cast<unsigned char>(byte)));
    const bool paperIsOne = ones * 2 > bitmap.Rows.size() * 8;
    std::optional<TBilevelForm> best;
    TBitmap coded{bitmap.Width, bitmap.Height, {}};
    const TBitmap* source = &bitmap;
    if (paperIsOne) {
        coded.Rows = bitmap.Rows;
        for (char& byte : coded.Rows) byte = static_cast<char>(~byte);
        source = &coded;
    }
    if (auto g4 = CcittG4Encode(*source)) {
        const std::string parms = "/DecodeParms<</K -1/Columns " + std::to_string(bitmap.Width) +
                                  "/Rows " + std::to_string(bitmap.Height) +
                                  (paperIsOne ? "" : "/BlackIs1 true") + ">>";
        best = TBilevelForm{"/Filter/CCITTFaxDecode", parms, std::move(*g4)};
    }
    if (jbig2) {
        std::string segments = Jbig2GenericEncode(bitmap);
        if (!best || segments.size() < best->Data.size() + best->Parms.size()) {
            best = TBilevelForm{"/Filter/JBIG2Decode", "", std::move(segments)};
        }
    }
    return best;
}

}  // namespace tamsel
