// Group 4 through libtiff: what the encoder makes decodes to the same bits (both ways round of
// /BlackIs1), and data cut short or not Group 4 at all is refused rather than half decoded.
#include "images/CcittFax.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tamsel {
namespace {

TBitmap Speckled(uint32_t width, uint32_t height) {
    std::mt19937 random(5);
    TBitmap bitmap{width, height, std::string(TBitmap::RowBytesOf(width) * height, '\0')};
    for (char& byte : bitmap.Rows) byte = static_cast<char>(random() % 3 == 0 ? random() : 0);
    // The padding bits past the width decode as white: clear them so that rows compare.
    const size_t rowBytes = bitmap.RowBytes();
    const auto keep = static_cast<unsigned char>(0xFF00u >> ((width - 1) % 8 + 1));
    for (size_t end = rowBytes; end <= bitmap.Rows.size(); end += rowBytes) {
        bitmap.Rows[end - 1] = static_cast<char>(bitmap.Rows[end - 1] & keep);
    }
    return bitmap;
}

TEST(CcittFax, Group4RoundTripKeepsEveryBit) {
    for (const uint32_t width : {1u, 13u, 64u, 301u}) {
        const TBitmap bitmap = Speckled(width, 37);
        const auto coded = CcittG4Encode(bitmap);
        ASSERT_TRUE(coded) << width;
        const auto black = CcittG4Decode(*coded, width, 37, true);
        ASSERT_TRUE(black) << width;
        EXPECT_EQ(black->Rows, bitmap.Rows) << width;
        // Read with black as 0, the same data gives every sample inverted.
        const auto white = CcittG4Decode(*coded, width, 37, false);
        ASSERT_TRUE(white) << width;
        for (size_t i = 0; i < bitmap.Rows.size(); ++i) {
            ASSERT_EQ(static_cast<char>(~white->Rows[i]), bitmap.Rows[i]) << width << " " << i;
        }
    }
}

TEST(CcittFax, DamagedDataIsRefused) {
    const TBitmap bitmap = Speckled(200, 60);
    const auto coded = CcittG4Encode(bitmap);
    ASSERT_TRUE(coded);
    EXPECT_FALSE(CcittG4Decode(coded->substr(0, coded->size() / 2), 200, 60, true));
    EXPECT_FALSE(CcittG4Decode(std::string(100, '\0'), 200, 60, true));
    EXPECT_FALSE(CcittG4Decode(*coded, 0, 60, true));
    EXPECT_FALSE(CcittG4Decode(*coded, 1u << 20, 1u << 20, true));
}

}  // namespace
}  // namespace tamsel
