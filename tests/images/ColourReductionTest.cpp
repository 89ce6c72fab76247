// Exact reductions of image samples: every form made decodes, by a reading of the PDF rules
// written here (not the reducer's), to the colours of the samples it stands for; images whose
// sample values mean more than intensities (a /Decode, a colour key, a palette behind a
// reference, a profile, a soft mask's /Matte) keep what would change their colours.
#include "images/ColourReduction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/DirectValue.h"
#include "platform/FileStream.h"

namespace tamsel {
namespace {

// Reads one direct value from an in-memory stream. The tests pass both the input dictionaries and
// each form's written dictionary through it, as the output's reader would.
TDirectValue Parsed(const std::string& text) {
    auto stream = TFileStream::OverMemory(text, "dictionary");
    return ReadDirectValue(*stream);
}

// Sample i of rows packed at `bits` (each row starting on a byte).
uint32_t SampleAt(const std::string& data, size_t rowBytes, size_t perRow, int bits, size_t i) {
    const size_t row = i / perRow;
    // Rows start on a byte, so row·rowBytes finds the row and the bit offset counts only within
    // it.
    const size_t bit = (i % perRow) * static_cast<size_t>(bits);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data()) + row * rowBytes;
    // Sixteen-bit samples are read big-endian, high byte first.
    if (bits == 16) return (uint32_t{bytes[bit / 8]} << 8) | bytes[bit / 8 + 1];
    // Moves the sample down to the low bits. With bits 2 and 4 samples per row, sample 5 is in row
    // 1 at bit 2: shift = 8 − 2 − 2 = 4, giving (byte >> 4) & 3.
    const unsigned shift = 8 - static_cast<unsigned>(bits) - bit % 8;
    return (bytes[bit / 8] >> shift) & ((1U << bits) - 1);
}

// The string's bytes as a reader takes them from the string as written (hexadecimal, or literal
// with the escapes a palette needs).
std::string StringBytes(const std::string& literal) {
    std::string bytes;
    // Hexadecimal form: digit pairs from just past '<'. The check i + 2 < size keeps the closing
    // '>' out. "<0A1B>" reads 0A, then 1B, and stops at i = 5.
    if (literal.front() == '<') {
        for (size_t i = 1; i + 2 < literal.size(); i += 2) {
            bytes += static_cast<char>(std::stoi(literal.substr(i, 2), nullptr, 16));
        }
        return bytes;
    }
    // Literal form: the bytes between the parentheses. Only \r and \n are turned into control
    // bytes, and any other escaped character stands for itself, which covers \( \) and \\.
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] != '\\') {
            bytes += literal[i];
            continue;
        }
        const char next = literal[++i];
        bytes += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return bytes;
}

// Every pixel's colour as fractions of 65535 in the base colour space's components, read from
// a dictionary and its samples as a PDF reader does.
std::vector<uint32_t> Colours(const TDirectValue& dictionary, const std::string& samples) {
    // The keys are dereferenced without a check, so every dictionary passed here must hold Width,
    // Height, BitsPerComponent and ColorSpace.
    const auto width = static_cast<size_t>(*dictionary.Find("/Width")->Integer());
    const auto height = static_cast<size_t>(*dictionary.Find("/Height")->Integer());
    const int bits = static_cast<int>(*dictionary.Find("/BitsPerComponent")->Integer());
    const TDirectValue& space = *dictionary.Find("/ColorSpace");
    const bool indexed =
        space.Kind == TDirectValue::TKind::Array && space.Items[0].IsName("/Indexed");
    const TDirectValue& base = indexed ? space.Items[1] : space;
    // Component count from the base space's name: 1 for DeviceGray, 4 for DeviceCMYK, 3 for
    // anything else, an ICCBased array included.
    const size_t components = base.IsName("/DeviceGray") ? 1 : base.IsName("/DeviceCMYK") ? 4 : 3;
    const size_t perPixel = indexed ? 1 : components;
    // For 30 RGB pixels at 8 bits this gives 90 bytes a row. For 30 grey pixels at 1 bit it gives
    // (30 + 7) / 8 = 4.
    const size_t rowBytes = (width * perPixel * static_cast<size_t>(bits) + 7) / 8;
    EXPECT_EQ(samples.size(), rowBytes * height);
    // The lookup string is the fourth item of the Indexed array. The highest index, the third
    // item, is not read.
    const std::string palette = indexed ? StringBytes(space.Items[3].Text) : "";
    // Brings every depth to the range 0 to 65535: the scale is 257 at 8 bits, 4369 at 4, 21845 at
    // 2, 65535 at 1 and 1 at 16. Palette bytes are multiplied by 257 for the same range.
    const uint32_t scale = 65535 / ((1U << bits) - 1);
    std::vector<uint32_t> colours;
    for (size_t pixel = 0; pixel < width * height; ++pixel) {
        for (size_t c = 0; c < components; ++c) {
            if (indexed) {
                const uint32_t index = SampleAt(samples, rowBytes, width, bits, pixel);
                // at() throws if an index points past the palette's end.
                colours.push_back(static_cast<uint8_t>(palette.at(index * components + c)) * 257U);
            } else {
                colours.push_back(scale * SampleAt(samples, rowBytes, width * components, bits,
                                                   pixel * components + c));
            }
        }
    }
    return colours;
}

// Colours of grey pixels as RGB, so that they compare with the RGB they came from.
std::vector<uint32_t> AsRgb(const TDirectValue& dictionary, std::vector<uint32_t> colours) {
    // Grey is spread into three equal components so that a DeviceGray form compares with the RGB
    // source it came from. Every other space, CMYK included, is returned unchanged.
    if (!dictionary.Find("/ColorSpace")->IsName("/DeviceGray")) return colours;
    std::vector<uint32_t> rgb;
    for (const uint32_t grey : colours) rgb.insert(rgb.end(), {grey, grey, grey});
    return rgb;
}

std::string Samples(size_t count, const std::function<uint32_t(size_t)>& value, int bytes = 1) {
    std::string samples;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = value(i);
        // Two-byte samples are written high byte first, to match SampleAt. Any other width writes
        // only the low byte.
        if (bytes == 2) samples += static_cast<char>(v >> 8);
        samples += static_cast<char>(v & 0xFF);
    }
    return samples;
}

// Every test image is 30 by 20 pixels. extra is placed inside the dictionary, after
// BitsPerComponent.
std::string Dictionary(const std::string& space, int bits, const std::string& extra = "") {
    return "<</Type/XObject/Subtype/Image/Width 30/Height 20/ColorSpace" + space +
           "/BitsPerComponent " + std::to_string(bits) + extra + ">>";
}

constexpr size_t kPixels = size_t{30} * 20;

// One reduction case. An empty forms list means ReducedImageForms must offer no form, leaving the
// image as it is.
struct TCase {
    const char* what;
    std::string dictionary;
    std::string samples;
    // What the forms' dictionaries must say, in order: the colour space, then the depth.
    std::vector<std::pair<std::string, int>> forms;
};

// The order matters: other tests take Cases()[0], the grey RGB image, and Cases()[6], the palette
// image.
std::vector<TCase> Cases() {
    // Colours in flat areas with a few of every value a string escapes: ( ) \ and CR.
    auto patches = [](size_t i) {
        static const uint32_t kPatch[] = {0x28295C, 0x0D0A0D, 0xFF0000, 0x00FF80, 0x123456};
        // Five colours in runs of seven pixels, repeated. Five colours fit a palette whose highest
        // index is 4, with 4-bit indices.
        const uint32_t colour = kPatch[(i / 7) % 5];
        return colour;
    };
    const std::string patchRgb = Samples(
        kPixels * 3, [&](size_t i) { return (patches(i / 3) >> (8 * (2 - i % 3))) & 0xFF; });
    return {
        {"grey RGB becomes DeviceGray",
         Dictionary("/DeviceRGB", 8),
         Samples(kPixels * 3, [](size_t i) { return (i / 3 * 37) % 251; }),
         {{"/DeviceGray", 8}}},
        {"16-bit samples with equal bytes become 8-bit",
         Dictionary("/DeviceRGB", 16),
         Samples(
             kPixels * 3, [](size_t i) { return ((i * 2654435761U) >> 13 & 0xFF) * 257; }, 2),
         {{"/DeviceRGB", 8}}},
        {"16-bit samples that differ stay",
         Dictionary("/DeviceGray", 16),
         Samples(
             kPixels, [](size_t i) { return i * 101; }, 2),
         {}},
        {"black and white grey becomes 1-bit",
         Dictionary("/DeviceGray", 8),
         Samples(kPixels, [](size_t i) { return i % 3 == 0 ? 255 : 0; }),
         {{"/DeviceGray", 1}}},
        {"multiples of 85 become 2-bit",
         Dictionary("/DeviceGray", 8),
         Samples(kPixels, [](size_t i) { return i % 4 * 85; }),
         {{"/DeviceGray", 2}}},
        {"multiples of 17 in CMYK become 4-bit",
         Dictionary("/DeviceCMYK", 8),
         Samples(kPixels * 4, [](size_t i) { return (i * i * 2654435761U >> 17) % 16 * 17; }),
         {{"/DeviceCMYK", 4}}},
        {"few colours become a palette",
         Dictionary("/DeviceRGB", 8),
         patchRgb,
         {{"[/Indexed/DeviceRGB 4(", 4}}},
        {"16-bit grey RGB in 16 levels becomes 4-bit grey",
         Dictionary("/DeviceRGB", 16),
         Samples(
             kPixels * 3, [](size_t i) { return (i / 3 % 16) * 17 * 257; }, 2),
         {{"/DeviceGray", 4}}},
        {"CMYK with few colours: a palette of CMYK, never grey",
         Dictionary("/DeviceCMYK", 8),
         Samples(kPixels * 4, [](size_t i) { return i % 4 == 3 ? (i / 4 % 3) * 100 : 0; }),
         {{"[/Indexed/DeviceCMYK 2(", 2}}},
        {"indices below 4 become 2-bit",
         Dictionary("[/Indexed/DeviceRGB 255 <" + std::string(size_t{768} * 2, 'A') + ">]", 8),
         Samples(kPixels, [](size_t i) { return i % 4; }),
         {{"[/Indexed", 2}}},
        {"a palette's indices are not intensities",
         Dictionary("[/Indexed/DeviceRGB 255 <" + std::string(size_t{768} * 2, 'A') + ">]", 8),
         Samples(kPixels, [](size_t i) { return i % 2 * 255; }),
         {}},
        {"/Decode speaks of sample values",
         Dictionary("/DeviceGray", 8, "/Decode[1 0]"),
         Samples(kPixels, [](size_t i) { return i % 2 * 255; }),
         {}},
        {"a colour key speaks of sample values",
         Dictionary("/DeviceGray", 8, "/Mask[0 10]"),
         Samples(kPixels, [](size_t i) { return i % 2 * 255; }),
         {}},
        {"a colour space behind a reference may be a palette",
         Dictionary(" 7 0 R", 8),
         Samples(kPixels, [](size_t i) { return i % 2 * 255; }),
         {}},
        {"an ICC profile's grey need not be grey",
         Dictionary("[/ICCBased 7 0 R]", 8),
         Samples(kPixels * 3, [](size_t i) { return (i / 3 * 37) % 251; }),
         {}},
        {"an ICC image's depth is exact",
         Dictionary("[/ICCBased 7 0 R]", 8),
         Samples(kPixels * 3, [](size_t i) { return i % 2 * 255; }),
         {{"[/ICCBased 7 0 R]", 1}}},
        {"a soft mask's /Matte keeps the colour space",
         Dictionary("/DeviceRGB", 8, "/SMask 9 0 R"),
         patchRgb,
         {}},
        {"samples that do not fill the image",
         Dictionary("/DeviceGray", 8),
         Samples(kPixels - 1, [](size_t) { return 0; }),
         {}},
    };
}

TEST(ColourReduction, FormsDecodeToTheSameColours) {
    for (const TCase& test : Cases()) {
        const TDirectValue dictionary = Parsed(test.dictionary);
        const auto forms = ReducedImageForms(dictionary, test.samples);
        ASSERT_EQ(forms.size(), test.forms.size()) << test.what;
        if (forms.empty()) continue;
        // The input's colours are decoded once and turned into RGB when grey. Each form is then
        // checked against them after its dictionary has been written and parsed again.
        const auto before = AsRgb(dictionary, Colours(dictionary, test.samples));
        for (size_t i = 0; i < forms.size(); ++i) {
            const TImageForm& form = forms[i];
            // rfind(prefix, 0) == 0 tests that the written colour space starts with the expected
            // text, so a palette's string and highest index need not be spelled out.
            EXPECT_EQ(form.Dictionary.Find("/ColorSpace")->Write().rfind(test.forms[i].first, 0),
                      0U)
                << test.what << ": " << form.Dictionary.Find("/ColorSpace")->Write();
            EXPECT_EQ(form.Dictionary.Find("/BitsPerComponent")->Integer(), test.forms[i].second)
                << test.what;
            // Each form's samples must fill its layout exactly and be smaller than the input, or
            // the form would gain nothing.
            EXPECT_EQ(form.Samples.size(), form.Layout.DataBytes()) << test.what;
            EXPECT_LT(form.Samples.size(), test.samples.size()) << test.what;
            // Written out and read again, as the output's reader will.
            const TDirectValue written = Parsed(form.Dictionary.Write());
            EXPECT_EQ(AsRgb(written, Colours(written, form.Samples)), before) << test.what;
        }
    }
}

TEST(ColourReduction, NoPaletteWhereStringsCannotBeAdded) {
    // The few-colour RGB case. With defaults it yields one palette form, and with false as the
    // first option it yields none, so the refusal comes from that option alone.
    const TCase test = Cases()[6];
    ASSERT_EQ(ReducedImageForms(Parsed(test.dictionary), test.samples).size(), 1U);
    EXPECT_TRUE(ReducedImageForms(Parsed(test.dictionary), test.samples, {false, nullptr}).empty());
}

TEST(ColourReduction, MoreThan256ColoursMakeNoPalette) {
    // Pixel p is (p mod 256, p / 256, 0): as many colours as pixels.
    const std::string samples = Samples(kPixels * 3, [](size_t i) {
        return i % 3 == 0 ? i / 3 % 256 : i % 3 == 1 ? i / 3 / 256 : 0;
    });
    EXPECT_FALSE(PaletteOf(samples, 3));
    EXPECT_EQ(PaletteOf(samples.substr(0, size_t{256} * 3), 3)->Colours.size(), 256U * 3);
}

TEST(ColourReduction, FormsTakeTheirBytesFromTheBudget) {
    const TCase test = Cases()[0];
    // A budget as large as the input's samples yields no form, and one twice as large yields the
    // grey form.
    TDecodeBudget spent(test.samples.size());
    EXPECT_TRUE(ReducedImageForms(Parsed(test.dictionary), test.samples, {true, &spent}).empty());
    TDecodeBudget enough(2 * test.samples.size());
    EXPECT_EQ(ReducedImageForms(Parsed(test.dictionary), test.samples, {true, &enough}).size(), 1U);
}

}  // namespace
}  // namespace tamsel
