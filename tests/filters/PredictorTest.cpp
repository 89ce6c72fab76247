// PNG predictors: the adaptive encoder's rows decode to the image again (judged by a reference
// unfilter, not only by our own decoder), its choice per row is the cheapest, and our decoder
// reads rows that a reference encoder filtered.
#include "filters/Predictor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ReferenceCodecs.h"

namespace tamsel {
namespace {

// Smooth areas, edges and noise, so that different rows favour different filters.
std::string Image(size_t rowBytes, size_t rows) {
    std::string image;
    uint32_t noise = 12345;
    for (size_t row = 0; row < rows; ++row) {
        for (size_t i = 0; i < rowBytes; ++i) {
            noise = noise * 1103515245u + 12345u;
            const size_t band = row % 4;
            const uint32_t value = band == 0   ? i * 9 + row
                                   : band == 1 ? row * 31
                                   : band == 2 ? (noise >> 16)
                                               : (i < rowBytes / 2 ? 250 : 3);
            image += static_cast<char>(value & 0xff);
        }
    }
    return image;
}

struct Layout {
    size_t pixelBytes;
    size_t width;  // pixels per row
    size_t rows;
};

class PngAdaptive : public testing::TestWithParam<Layout> {};

TEST_P(PngAdaptive, RowsDecodeToTheImageAgain) {
    const Layout layout = GetParam();
    const size_t rowBytes = layout.width * layout.pixelBytes;
    const std::string image = Image(rowBytes, layout.rows);

    const std::string encoded = PngAdaptiveEncode(image, rowBytes, layout.pixelBytes);

    ASSERT_EQ(encoded.size(), layout.rows * (rowBytes + 1));
    EXPECT_EQ(test::PngUnfilterRows(encoded, rowBytes, layout.pixelBytes), image)
        << "the reference unfilter reads something else";
    std::string decoded = encoded;
    ASSERT_TRUE(PngPredictorDecode(decoded, rowBytes, layout.pixelBytes));
    EXPECT_EQ(decoded, image);
}

INSTANTIATE_TEST_SUITE_P(PixelWidths, PngAdaptive,
                         testing::Values(Layout{1, 1, 5}, Layout{1, 7, 9}, Layout{2, 5, 8},
                                         Layout{3, 7, 12}, Layout{3, 1, 4}, Layout{4, 13, 11},
                                         Layout{4, 2, 1}),
                         [](const testing::TestParamInfo<Layout>& info) {
                             const Layout& l = info.param;
                             return std::to_string(l.pixelBytes) + "BytesPerPixel" +
                                    std::to_string(l.width) + "Wide" + std::to_string(l.rows) +
                                    "Rows";
                         });

// The filter byte of each row that the encoder chose.
std::vector<int> ChosenFilters(const std::string& image, size_t rowBytes, size_t pixelBytes) {
    const std::string encoded = PngAdaptiveEncode(image, rowBytes, pixelBytes);
    std::vector<int> filters;
    for (size_t at = 0; at < encoded.size(); at += rowBytes + 1) {
        filters.push_back(static_cast<uint8_t>(encoded[at]));
    }
    return filters;
}

TEST(PngAdaptive, ChoosesTheRowFilterThatLeavesTheSmallestValues) {
    struct Case {
        const char* what;
        std::string image;  // rows of 6 bytes, pixels of 2
        std::vector<int> filters;
    };
    const std::string ramp = "\x0a\x14\x1e\x28\x32\x3c";  // each pixel byte 20 above the last
    const std::string flat(6, '\0');
    const std::string bumpy("\0\0\x05\x05\0\0", 6);  // any prediction only adds
    const std::vector<Case> cases = {
        {"zero rows: None is as good as any and comes first", flat + flat, {0, 0}},
        {"a ramp: Sub leaves 20s; a repeated row: Up leaves zeros", ramp + ramp + ramp, {1, 2, 2}},
        {"a bump: None; a ramp under it: Sub; the ramp's copy: Up", bumpy + ramp + ramp, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChosenFilters(c.image, 6, 2), c.filters) << c.what;
    }
}

TEST(PngPredictorDecode, ReadsEveryFilterAsTheReferenceEncoderWroteIt) {
    for (size_t pixelBytes : {1, 3, 4}) {
        const size_t rowBytes = 5 * pixelBytes;
        const std::string image = Image(rowBytes, 10);
        std::string rows = test::PngFilterRows(image, rowBytes, pixelBytes, {0, 1, 2, 3, 4});
        ASSERT_TRUE(PngPredictorDecode(rows, rowBytes, pixelBytes)) << pixelBytes;
        EXPECT_EQ(rows, image) << pixelBytes << " bytes per pixel";
    }
}

TEST(PngPredictorDecode, RefusesAnUnknownFilterAndPartialRows) {
    const std::string good = test::PngFilterRows("abcdefgh", 4, 1, {2});
    struct Case {
        const char* what;
        std::string data;
        size_t rowBytes;
    };
    const std::vector<Case> cases = {
        {"filter 5", good.substr(0, 5) + '\x05' + good.substr(6), 4},
        {"a row cut short", good.substr(0, good.size() - 1), 4},
        {"rows of no bytes", good, 0},
    };
    for (const Case& c : cases) {
        std::string data = c.data;
        EXPECT_FALSE(PngPredictorDecode(data, c.rowBytes, 1)) << c.what;
    }
}

TEST(PngUpEncode, RowsDecodeWithTheReferenceUnfilter) {
    const std::string table = Image(7, 6);
    const std::string encoded = PngUpEncode(table, 7);
    ASSERT_EQ(encoded.size(), 6u * 8u);
    for (size_t at = 0; at < encoded.size(); at += 8) EXPECT_EQ(encoded[at], '\x02') << at;
    EXPECT_EQ(test::PngUnfilterRows(encoded, 7, 1), table);
}

}  // namespace
}  // namespace tamsel
