/*
 * Finds smaller exact encodings of an image's 8- or 16-bit samples and builds the image
 * dictionaries that go with them. ReducedImageForms drives the other functions. It checks that the
 * samples fill the layout, narrows 16-bit samples to 8 bits and turns all-grey RGB into one grey
 * sample per pixel. It then offers a palette form for RGB or CMYK with at most 256 colours, and a
 * same-kind form at the smallest depth that keeps every value exact. Each step reads the result of
 * the one before through a pointer to the current samples, and PackedRows lays out every sub-byte
 * result with rows starting on a byte.
 */
#include "images/ColourReduction.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace tamsel {

namespace {

// Reads a sample as an unsigned byte, since char may be signed and 0xFF would otherwise compare
// and shift as −1.
uint8_t At(const std::string& bytes, size_t i) {
    return static_cast<uint8_t>(bytes[i]);
}

// A number token holding the decimal form of an integer, such as 8 for /BitsPerComponent.
TDirectValue Number(int64_t value) {
    TDirectValue number;
    number.Kind = TDirectValue::TKind::Number;
    number.Text = std::to_string(value);
    return number;
}

TDirectValue Name(const char* name) {
    TDirectValue value;
    value.Kind = TDirectValue::TKind::Name;
    value.Text = name;
    return value;
}

// A literal string of any bytes: the delimiters and the escape are escaped, and so is a carriage
// return, which a reader would otherwise take as a line end and turn into a line feed.
TDirectValue LiteralString(const std::string& bytes) {
    TDirectValue value;
    value.Kind = TDirectValue::TKind::String;
    value.Text = "(";
    for (const char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            value.Text += '\\';
            value.Text += c;
        } else if (c == '\r') {
            value.Text += "\\r";
        } else {
            value.Text += c;
        }
    }
    value.Text += ')';
    return value;
}

// The dictionary with `key` set to `value`, in its place when it was there.
void Set(TDirectValue& dictionary, const char* key, TDirectValue value) {
    for (TDirectEntry& entry : dictionary.Entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    dictionary.Entries.push_back({key, std::move(value)});
}

// Spaces whose samples are intensities on 0–255, so a smaller depth is exact when the values fall
// on its grid. Indexed samples are indices and are judged by SmallestIndexDepth instead.
bool IsIntensities(TImageLayout::TSpace space) {
    using S = TImageLayout::TSpace;
    return space == S::Gray || space == S::Rgb || space == S::Cmyk || space == S::Continuous;
}

}  // namespace

std::optional<std::string> EightBitOf16(const std::string& samples) {
    // Odd lengths cannot be 16-bit samples. Each pair is compared byte for byte, so 0x80 0x80
    // gives 0x80, while 0x80 0x7F gives nothing and ends the scan.
    if (samples.size() % 2 != 0) return std::nullopt;
    std::string high(samples.size() / 2, '\0');
    for (size_t i = 0; i < high.size(); ++i) {
        if (samples[2 * i] != samples[2 * i + 1]) return std::nullopt;
        high[i] = samples[2 * i];
    }
    return high;
}

std::optional<std::string> GreyOfRgb(const std::string& samples) {
    // The first pixel with a differing channel gives nothing. For example, 40 40 40 becomes 40,
    // but 40 41 40 stops the scan.
    if (samples.size() % 3 != 0) return std::nullopt;
    std::string grey(samples.size() / 3, '\0');
    for (size_t i = 0; i < grey.size(); ++i) {
        const char r = samples[3 * i];
        if (samples[3 * i + 1] != r || samples[3 * i + 2] != r) return std::nullopt;
        grey[i] = r;
    }
    return grey;
}

int SmallestIntensityDepth(const std::string& samples) {
    // Which depths every value so far fits: bit 0 for 1, bit 1 for 2, bit 2 for 4.
    unsigned fits = 0b111;
    // The loop stops once no small depth fits. For {0, 85, 255}, 85 rules out depth 1 but is a
    // multiple of both 85 and 17, so depth 2 is returned. Empty samples fit depth 1.
    for (size_t i = 0; i < samples.size() && fits != 0; ++i) {
        const uint8_t v = At(samples, i);
        if (v != 0 && v != 255) fits &= ~1U;
        // 85 = 255/3 and 17 = 255/15, the steps between values at depths 2 and 4.
        if (v % 85 != 0) fits &= ~2U;
        if (v % 17 != 0) fits &= ~4U;
    }
    if (fits & 1U) return 1;
    if (fits & 2U) return 2;
    if (fits & 4U) return 4;
    return 8;
}

int SmallestIndexDepth(const std::string& samples) {
    // Only the largest index matters, since it must be below 2^depth; the comparator orders bytes
    // unsigned so 200 is not taken as negative. Empty input counts as 0 and gives depth 1. A
    // largest of 3 gives 2, and 4 to 15 gives 4.
    const uint8_t largest = samples.empty()
                                ? 0
                                : static_cast<uint8_t>(*std::max_element(
                                      samples.begin(), samples.end(), [](char a, char b) {
                                          return static_cast<uint8_t>(a) < static_cast<uint8_t>(b);
                                      }));
    if (largest < 2) return 1;
    if (largest < 4) return 2;
    if (largest < 16) return 4;
    return 8;
}

std::string PackedRows(const std::string& values, size_t samplesPerRow, int bits) {
    // Depth 8 needs no packing, and a row of no samples would divide by zero below.
    if (bits == 8 || samplesPerRow == 0) return values;
    const auto depth = static_cast<size_t>(bits);
    // Rows round up to whole bytes: 5 samples at 2 bits take 10 bits, so 2 bytes, with the last 6
    // bits left zero. Samples after the last whole row are dropped.
    const size_t rowBytes = (samplesPerRow * depth + 7) / 8;
    const size_t rows = values.size() / samplesPerRow;
    std::string packed(rows * rowBytes, '\0');
    for (size_t row = 0; row < rows; ++row) {
        auto* target = reinterpret_cast<uint8_t*>(packed.data() + row * rowBytes);
        const size_t first = row * samplesPerRow;
        for (size_t i = 0; i < samplesPerRow; ++i) {
            const size_t bit = i * depth;
            // Places each value at the top of its slot. At 2 bits, sample 3 starts at bit 6 of
            // byte 0 with shift 0, and sample 4 starts byte 1 with shift 6. Values must already be
            // below 2^depth or they reach into the next slot.
            const auto shift = static_cast<unsigned>(8 - depth - bit % 8);
            target[bit / 8] =
                static_cast<uint8_t>(target[bit / 8] | (At(values, first + i) << shift));
        }
    }
    return packed;
}

std::string IntensitiesAtDepth(const std::string& samples, size_t samplesPerRow, int bits) {
    // Depths 1, 2 and 4 give steps 255, 85 and 17, so 170 at depth 2 becomes 2. Division is exact
    // only for samples that SmallestIntensityDepth accepted at this depth.
    const int step = 255 / ((1 << bits) - 1);
    std::string values(samples.size(), '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        values[i] = static_cast<char>(At(samples, i) / step);
    }
    return PackedRows(values, samplesPerRow, bits);
}

std::optional<TPalette> PaletteOf(const std::string& samples, int components) {
    // Up to four bytes per pixel fit one uint32_t key, packed most significant first. The numeric
    // order of keys is therefore the byte order of the colours.
    if (components < 1 || components > 4) return std::nullopt;
    const auto width = static_cast<size_t>(components);
    if (samples.size() % width != 0) return std::nullopt;
    const size_t pixels = samples.size() / width;
    auto colourAt = [&](size_t pixel) {
        uint32_t colour = 0;
        for (size_t c = 0; c < width; ++c) colour = (colour << 8) | At(samples, pixel * width + c);
        return colour;
    };
    std::unordered_map<uint32_t, uint8_t> index;
    index.reserve(512);
    // Runs of one colour are common (flat areas): the last colour seen needs no lookup.
    uint32_t last = 0;
    bool any = false;
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        const uint32_t colour = colourAt(pixel);
        if (any && colour == last) continue;
        any = true;
        last = colour;
        index.emplace(colour, 0);
        // Stops as soon as a 257th distinct colour appears, so the map never holds more than 257
        // entries.
        if (index.size() > 256) return std::nullopt;
    }
    std::vector<uint32_t> colours;
    colours.reserve(index.size());
    for (const auto& [colour, unused] : index) colours.push_back(colour);
    // Sorting the keys makes the palette independent of the hash map's iteration order.
    std::sort(colours.begin(), colours.end());
    TPalette palette;
    for (size_t i = 0; i < colours.size(); ++i) {
        // The map's placeholder values become palette positions here; with at most 256 colours
        // each position fits a byte.
        index[colours[i]] = static_cast<uint8_t>(i);
        // Writes each colour back most significant byte first, restoring its samples in their
        // original order.
        for (size_t c = width; c-- > 0;) {
            palette.Colours += static_cast<char>((colours[i] >> (8 * c)) & 0xFF);
        }
    }
    palette.Indices.resize(pixels);
    uint8_t lastIndex = 0;
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        const uint32_t colour = colourAt(pixel);
        // Pixel 0 always looks its colour up, since `last` still holds the final colour from the
        // first pass.
        if (pixel == 0 || colour != last) {
            last = colour;
            lastIndex = index.at(colour);
        }
        palette.Indices[pixel] = static_cast<char>(lastIndex);
    }
    return palette;
}

std::vector<TImageForm> ReducedImageForms(const TDirectValue& dictionary,
                                          const std::string& samples,
                                          const TReductionOptions& options) {
    using S = TImageLayout::TSpace;
    std::vector<TImageForm> forms;
    const auto original = ImageLayoutOf(dictionary, samples.size());
    // Only 8- and 16-bit layouts whose byte count matches the samples exactly are rewritten;
    // anything else yields no forms.
    if (!original || (original->Bits != 8 && original->Bits != 16) ||
        original->DataBytes() != samples.size()) {
        return forms;
    }
    // The forms and the work on them take at most twice the samples' bytes.
    if (options.Budget && !options.Budget->Take(2 * samples.size())) return forms;
    // `reduced` starts as the image itself. `current` points at the newest samples: the caller's,
    // until a step writes reduced.Samples.
    TImageForm reduced{dictionary, *original, {}};
    const std::string* current = &samples;
    bool changed = false;
    if (original->Bits == 16) {
        auto eight = EightBitOf16(samples);
        // Without an exact 8-bit form no other step runs, since the later steps read 8-bit
        // samples.
        if (!eight) return forms;
        reduced.Samples = std::move(*eight);
        current = &reduced.Samples;
        reduced.Layout.Bits = 8;
        Set(reduced.Dictionary, "/BitsPerComponent", Number(8));
        changed = true;
    }
    // Colours are only rewritten where the colour space is the device's own and no /Matte in a
    // soft mask may name colours in it.
    const bool mayRecolour = !original->HasSoftMask;
    if (original->Space == S::Rgb && mayRecolour) {
        if (auto grey = GreyOfRgb(*current)) {
            reduced.Samples = std::move(*grey);
            current = &reduced.Samples;
            reduced.Layout.Space = S::Gray;
            reduced.Layout.Components = 1;
            Set(reduced.Dictionary, "/ColorSpace", Name("/DeviceGray"));
            changed = true;
        }
    }
    // This is a reference, so it sees the bits and space already changed above. rowSamples counts
    // samples per row, not pixels.
    const TImageLayout& layout = reduced.Layout;
    const auto rowSamples = static_cast<size_t>(layout.Width * layout.Components);
    // Only RGB or CMYK gain from a palette; an image just turned grey no longer counts.
    const bool colourful = layout.Space == S::Rgb || layout.Space == S::Cmyk;
    // Interpolated palettes are smoothed between indices by some readers, not between colours.
    if (colourful && mayRecolour && options.MayAddStrings && !layout.Interpolated) {
        if (auto palette = PaletteOf(*current, layout.Components)) {
            TImageForm indexed{reduced.Dictionary, layout, {}};
            // There is one index per pixel, so the depth follows the number of colours: 3 colours
            // give indices 0 to 2 and depth 2.
            const int bits = SmallestIndexDepth(palette->Indices);
            const auto colours = static_cast<int64_t>(palette->Colours.size()) / layout.Components;
            TDirectValue space;
            space.Kind = TDirectValue::TKind::Array;
            // The array is [/Indexed base hival lookup], where base is the image's own colour
            // space and hival is one less than the colour count.
            space.Items = {Name("/Indexed"), *dictionary.Find("/ColorSpace"), Number(colours - 1),
                           LiteralString(palette->Colours)};
            Set(indexed.Dictionary, "/ColorSpace", std::move(space));
            Set(indexed.Dictionary, "/BitsPerComponent", Number(bits));
            indexed.Layout.Space = S::Indexed;
            indexed.Layout.Components = 1;
            indexed.Layout.Bits = bits;
            // Rows are packed per pixel, since each pixel now has a single index.
            indexed.Samples = PackedRows(palette->Indices, static_cast<size_t>(layout.Width), bits);
            forms.push_back(std::move(indexed));
        }
    }
    int depth = 8;
    // The test reads the samples after any narrowing or greying, and an Indexed image is judged by
    // its largest index. Other spaces stay at 8 bits.
    if (IsIntensities(layout.Space)) depth = SmallestIntensityDepth(*current);
    if (layout.Space == S::Indexed) depth = SmallestIndexDepth(*current);
    if (depth < 8) {
        // Indices are packed as they are, while intensities are first divided down to their
        // depth's values.
        reduced.Samples = layout.Space == S::Indexed
                              ? PackedRows(*current, rowSamples, depth)
                              : IntensitiesAtDepth(*current, rowSamples, depth);
        reduced.Layout.Bits = depth;
        Set(reduced.Dictionary, "/BitsPerComponent", Number(depth));
        changed = true;
    }
    if (changed) {
        // The same-kind form goes ahead of any palette form. When no step changed anything, it
        // would be the image itself and is left out.
        forms.insert(forms.begin(), std::move(reduced));
    }
    return forms;
}

}  // namespace tamsel
