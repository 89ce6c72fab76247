// The lossy lever's pieces on samples made here: the downsampling filter averages areas, JPEG
// data written decodes (by libjpeg's own decoder) to samples close to the source, and SSIM
// ranks closeness as it should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "images/ImageMode.h"
#include "images/JpegEncode.h"
#include "images/Resample.h"
#include "images/Ssim.h"
#include "support/JpegOracle.h"

namespace tamsel {
namespace {

// A smooth picture with some grain: what a photograph is to the encoders.
TPixels Photo(int width, int height, int channels) {
    // Samples are interleaved row by row, channel by channel, at (y × width + x) × channels + c.
    // The wave stays within 27…227, and noise >> 30 adds 0…3 of grain, so a sample never passes
    // 230 and the cast never wraps.
    TPixels pixels{width, height, channels, {}};
    pixels.Samples.resize(pixels.Size());
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1103515245 + 12345;
                // Each channel gets its own horizontal frequency (0.02, 0.03, 0.04), so the colour
                // channels of a pixel differ.
                const double wave =
                    127 + 100 * std::sin(x * (0.02 + 0.01 * c)) * std::cos(y * 0.03);
                const auto at =
                    (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                        static_cast<size_t>(channels) +
                    static_cast<size_t>(c);
                pixels.Samples[at] = static_cast<uint8_t>(wave + static_cast<int>(noise >> 30));
            }
        }
    }
    return pixels;
}

TEST(ImageCodecs, DownsampleAveragesAreas) {
    // Columns alternating 0 and 200 average to 100 at half the width, in every channel count.
    for (const int channels : {1, 3, 4}) {
        TPixels stripes{64, 8, channels, {}};
        stripes.Samples.resize(stripes.Size());
        for (size_t i = 0; i < stripes.Samples.size(); ++i) {
            // i / channels is the pixel index. With an even width of 64, its parity is the
            // column's, so all channels of a pixel share 0 or 200, and halving both sides averages
            // pairs to 100.
            stripes.Samples[i] = (i / static_cast<size_t>(channels)) % 2 ? 200 : 0;
        }
        const auto half = Downsample(stripes, 32, 4);
        ASSERT_TRUE(half) << channels;
        ASSERT_EQ(half->Samples.size(), size_t{32} * 4 * static_cast<size_t>(channels));
        for (const uint8_t sample : half->Samples) EXPECT_NEAR(sample, 100, 2) << channels;
    }
    const TPixels photo = Photo(80, 80, 3);
    // A target of 81 columns is wider than the 80 of the source, and Downsample returns nothing
    // rather than enlarging.
    EXPECT_FALSE(Downsample(photo, 81, 40)) << "never upsampled";
    // Two channels are refused, while 1, 3 and 4 are accepted above.
    EXPECT_FALSE(Downsample(TPixels{80, 80, 2, photo.Samples}, 40, 40));
}

TEST(ImageCodecs, JpegWrittenDecodesCloseToItsSource) {
    for (const int channels : {1, 3, 4}) {
        const TPixels photo = Photo(120, 90, channels);
        // Quality 80 is the ebook preset's.
        const auto jpeg = JpegEncode(photo, 80);
        ASSERT_TRUE(jpeg) << channels;
        // libjpeg's own decoder, the tests' oracle, reads what was written.
        const test::JpegImage decoded = test::DecodeJpeg(*jpeg);
        ASSERT_TRUE(decoded.error.empty()) << decoded.error;
        EXPECT_EQ(decoded.components, channels);
        TDecodeLimits limits;
        // The lever's own decoder, with default limits, must read the data back too, and its
        // result is compared with the source by SSIM.
        const auto again = JpegDecode(*jpeg, limits);
        ASSERT_TRUE(again);
        EXPECT_GT(Ssim(*again, photo), 0.9) << channels;
        // For 120 × 90 × 3, that means fewer than 16200 bytes.
        EXPECT_LT(jpeg->size(), photo.Size() / 2) << channels;
    }
}

TEST(ImageCodecs, SsimRanksCloseness) {
    const TPixels photo = Photo(64, 64, 3);
    EXPECT_DOUBLE_EQ(Ssim(photo, photo), 1.0);
    TPixels slightly = photo;
    TPixels badly = photo;
    for (size_t i = 0; i < photo.Samples.size(); ++i) {
        // Adding i % 3 changes samples by 0, 1 or 2, clamped at 255. Inverting every sample in
        // badly gives a picture whose structure is reversed.
        slightly.Samples[i] = static_cast<uint8_t>(std::min(255, photo.Samples[i] + int(i % 3)));
        badly.Samples[i] = static_cast<uint8_t>(255 - photo.Samples[i]);
    }
    EXPECT_GT(Ssim(photo, slightly), 0.95);
    EXPECT_LT(Ssim(photo, badly), 0.2);
    // Images of different sizes score 0 rather than being compared.
    EXPECT_EQ(Ssim(photo, Photo(64, 32, 3)), 0) << "sizes differ";
}

// Each preset's threshold is 1.5 times its target (450/300, 225/150, 108/72). An override of 200
// ppi gives a target of 200 and a threshold of 300, and quality 50 replaces 80. Lossless ignores
// both overrides and stays at zeros.
TEST(ImageCodecs, PresetsAndOverrides) {
    struct {
        TImageMode mode;
        int ppi, quality;
        TLossySettings expected;
    } const cases[] = {
        {TImageMode::Print, 0, 0, {TImageMode::Print, 450, 300, 90}},
        {TImageMode::Ebook, 0, 0, {TImageMode::Ebook, 225, 150, 80}},
        {TImageMode::Screen, 0, 0, {TImageMode::Screen, 108, 72, 60}},
        {TImageMode::Ebook, 200, 50, {TImageMode::Ebook, 300, 200, 50}},
        {TImageMode::Lossless, 200, 50, {TImageMode::Lossless, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const TLossySettings got = LossySettingsOf(c.mode, c.ppi, c.quality);
        EXPECT_EQ(got.ThresholdPpi, c.expected.ThresholdPpi) << ImageModeName(c.mode);
        EXPECT_EQ(got.TargetPpi, c.expected.TargetPpi) << ImageModeName(c.mode);
        EXPECT_EQ(got.Quality, c.expected.Quality) << ImageModeName(c.mode);
        // Each mode's name maps back to the same mode.
        EXPECT_EQ(ImageModeNamed(ImageModeName(c.mode)), c.mode);
    }
    EXPECT_FALSE(ImageModeNamed("prepress"));
}

}  // namespace
}  // namespace tamsel
