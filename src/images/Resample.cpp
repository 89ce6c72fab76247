#include "images/Resample.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <pixman.h>

namespace tamsel {

namespace {

struct TImageRelease {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using TImage = std::unique_ptr<pixman_image_t, TImageRelease>;

struct TFree {
    void operator()(pixman_fixed_t* p) const { std::free(p); }  // NOLINT: pixman's malloc
};

// pixman keeps rows of 32-bit words: grey goes as a8 (one byte, rows padded to four), three and
// four samples as one word per pixel. The filter treats every byte as an independent channel,
// so CMYK and Lab pass through it as they are.
pixman_format_code_t FormatOf(int channels) {
    return channels == 1 ? PIXMAN_a8 : PIXMAN_a8r8g8b8;
}

int StrideOf(int width, int channels) {
    const int bytes = channels == 1 ? width : width * 4;
    return (bytes + 3) / 4 * 4;
}

// Sample bytes to pixman's layout and back: the word's bytes in memory order hold the samples in
// order (the filter's channels are positions within the word, whatever they are called).
void Pack(const TPixels& pixels, std::vector<uint32_t>& words, int stride) {
    words.assign(static_cast<size_t>(stride / 4) * static_cast<size_t>(pixels.Height), 0);
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());  // NOLINT: byte view of the words
    const size_t rowBytes = pixels.RowBytes();
    for (int y = 0; y < pixels.Height; ++y) {
        const uint8_t* in = pixels.Samples.data() + rowBytes * static_cast<size_t>(y);
        uint8_t* out = bytes + static_cast<size_t>(stride) * static_cast<size_t>(y);
        if (pixels.Channels == 1) {
            std::copy_n(in, rowBytes, out);
            continue;
        }
        for (int x = 0; x < pixels.Width; ++x) {
            std::copy_n(in + static_cast<size_t>(x * pixels.Channels),
                        static_cast<size_t>(pixels.Channels), out + static_cast<size_t>(x * 4));
            if (pixels.Channels == 3) out[x * 4 + 3] = 0xFF;
        }
    }
}

void Unpack(const std::vector<uint32_t>& words, int stride, TPixels& pixels) {
    pixels.Samples.resize(pixels.Size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());  // NOLINT: byte view
    const size_t rowBytes = pixels.RowBytes();
    for (int y = 0; y < pixels.Height; ++y) {
        const uint8_t* in = bytes + static_cast<size_t>(stride) * static_cast<size_t>(y);
        uint8_t* out = pixels.Samples.data() + rowBytes * static_cast<size_t>(y);
        if (pixels.Channels == 1) {
            std::copy_n(in, rowBytes, out);
            continue;
        }
        for (int x = 0; x < pixels.Width; ++x) {
            std::copy_n(in + static_cast<size_t>(x * 4), static_cast<size_t>(pixels.Channels),
                        out + static_cast<size_t>(x * pixels.Channels));
        }
    }
}

}  // namespace

std::optional<TPixels> Downsample(const TPixels& source, int width, int height) {
    const int channels = source.Channels;
    if ((channels != 1 && channels != 3 && channels != 4) || width < 1 || height < 1 ||
        width > source.Width || height > source.Height || source.Samples.size() != source.Size() ||
        source.Width > (1 << 15) || source.Height > (1 << 15)) {
        return std::nullopt;
    }
    const int inStride = StrideOf(source.Width, channels);
    const int outStride = StrideOf(width, channels);
    std::vector<uint32_t> in;
    Pack(source, in, inStride);
    std::vector<uint32_t> out(static_cast<size_t>(outStride / 4) * static_cast<size_t>(height));
    const pixman_format_code_t format = FormatOf(channels);
    const TImage from(
        pixman_image_create_bits(format, source.Width, source.Height, in.data(), inStride));
    const TImage to(pixman_image_create_bits(format, width, height, out.data(), outStride));
    if (!from || !to) return std::nullopt;

    const double scaleX = static_cast<double>(source.Width) / width;
    const double scaleY = static_cast<double>(source.Height) / height;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX),
                                pixman_double_to_fixed(scaleY));
    pixman_image_set_transform(from.get(), &transform);
    // Each output pixel averages the source area it covers: samples taken as they are
    // (impulse reconstruction), a box as wide as the scale; four subsample positions per axis
    // keep the weights close to exact.
    int values = 0;
    const std::unique_ptr<pixman_fixed_t, TFree> params(pixman_filter_create_separable_convolution(
        &values, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY),
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 2, 2));
    if (!params || !pixman_image_set_filter(from.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION,
                                            params.get(), values)) {
        return std::nullopt;
    }
    // Pixels past the edge repeat the edge, so that the border is not darkened by transparency.
    pixman_image_set_repeat(from.get(), PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0, width,
                             height);
    TPixels result;
    result.Width = width;
    result.Height = height;
    result.Channels = channels;
    Unpack(out, outStride, result);
    return result;
}

}  // namespace tamsel
