/*
 * Reads an image dictionary's size, depth and colour space into a layout. It refuses any image
 * whose sample values another key interprets, and it infers the samples per pixel from the data
 * length when the colour space value does not give them. The helpers sort a colour space value,
 * whether a plain name or an array, by its family.
 */
#include "images/ImageSamples.h"

#include <vector>

namespace tamsel {

namespace {

std::optional<int64_t> IntegerOf(const TDirectValue& dictionary, const char* key) {
    const TDirectValue* value = dictionary.Find(key);
    return value ? value->Integer() : std::nullopt;
}

bool IsTrue(const TDirectValue* value) {
    return value && value->Kind == TDirectValue::TKind::Keyword && value->Text == "true";
}

struct TSpaceFacts {
    TImageLayout::TSpace Space = TImageLayout::TSpace::Unknown;
    int Components = 0;  // 0: not known from the value itself
};

TSpaceFacts FactsOfName(const TDirectValue& name) {
    using S = TImageLayout::TSpace;
    // The short names are the inline-image abbreviations. Any other name, such as a resource name,
    // stays Unknown with 0 components.
    if (name.IsName("/DeviceGray") || name.IsName("/G")) return {S::Gray, 1};
    if (name.IsName("/DeviceRGB") || name.IsName("/RGB")) return {S::Rgb, 3};
    if (name.IsName("/DeviceCMYK") || name.IsName("/CMYK")) return {S::Cmyk, 4};
    return {};
}

TSpaceFacts FactsOf(const TDirectValue* space) {
    using S = TImageLayout::TSpace;
    if (!space) return {};
    if (space->Kind == TDirectValue::TKind::Name) return FactsOfName(*space);
    if (space->Kind != TDirectValue::TKind::Array || space->Items.empty()) return {};
    const TDirectValue& family = space->Items.front();
    // One index per pixel, whatever the base space's count.
    if (family.IsName("/Indexed") || family.IsName("/I")) return {S::Indexed, 1};
    if (family.IsName("/CalGray") || family.IsName("/Separation")) return {S::Continuous, 1};
    if (family.IsName("/CalRGB") || family.IsName("/Lab")) return {S::Continuous, 3};
    if (family.IsName("/DeviceN") && space->Items.size() > 1 &&
        space->Items[1].Kind == TDirectValue::TKind::Array) {
        // The second item lists the colourant names, one component each. An empty list gives 0,
        // which the range check below refuses.
        return {S::Continuous, static_cast<int>(space->Items[1].Items.size())};
    }
    // The profile's /N is in another object: the data's size tells.
    if (family.IsName("/ICCBased")) return {S::Continuous, 0};
    // Any other family, or an empty or malformed array, leaves the space Unknown and the data size
    // to decide.
    return {};
}

}  // namespace

std::optional<TImageLayout> ImageLayoutOf(const TDirectValue& dictionary, size_t dataSize) {
    const TDirectValue* subtype = dictionary.Find("/Subtype");
    if (!subtype || !subtype->IsName("/Image")) return std::nullopt;
    if (IsTrue(dictionary.Find("/ImageMask")) || dictionary.Find("/Decode")) return std::nullopt;
    const TDirectValue* mask = dictionary.Find("/Mask");
    if (mask && mask->Kind == TDirectValue::TKind::Array) return std::nullopt;
    TImageLayout layout;
    const auto width = IntegerOf(dictionary, "/Width");
    const auto height = IntegerOf(dictionary, "/Height");
    const auto bits = IntegerOf(dictionary, "/BitsPerComponent");
    // Capping each side at 2^20 keeps Width × Components × Bits, at most 2^20 × 32 × 16, far from
    // int64 overflow in RowBytes.
    if (!width || !height || !bits || *width <= 0 || *height <= 0 || *width > (1 << 20) ||
        *height > (1 << 20)) {
        return std::nullopt;
    }
    if (*bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16) return std::nullopt;
    layout.Width = *width;
    layout.Height = *height;
    layout.Bits = static_cast<int>(*bits);
    const TSpaceFacts facts = FactsOf(dictionary.Find("/ColorSpace"));
    layout.Space = facts.Space;
    layout.Components = facts.Components;
    if (layout.Components == 0) {
        // Only counts a colour space can have; exactly one must fit the data.
        std::vector<int> fitting;
        // A 100×100 8-bit image with 30 000 bytes fits only 3. A one-pixel-wide 1-bit image needs
        // one byte per row for 1, 3 and 4 alike, so it is refused.
        for (const int components : {1, 3, 4}) {
            layout.Components = components;
            if (layout.DataBytes() == dataSize) fitting.push_back(components);
        }
        if (fitting.size() != 1) return std::nullopt;
        layout.Components = fitting.front();
    }
    // Also bounds a DeviceN count taken from the array.
    if (layout.Components < 1 || layout.Components > 32) return std::nullopt;
    // Only the key's presence is recorded, not its value.
    layout.HasSoftMask = dictionary.Find("/SMask") != nullptr;
    layout.Interpolated = IsTrue(dictionary.Find("/Interpolate"));
    return layout;
}

}  // namespace tamsel
