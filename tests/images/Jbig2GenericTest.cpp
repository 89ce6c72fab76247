// Bitmaps coded by the JBIG2 generic-region coder and decoded by jbig2dec (run as a program):
// random ones of awkward widths, and ones with the runs of equal rows that typical prediction
// skips. jbig2dec reads the segments as PDF embeds them, without a file header.
#include "images/Jbig2Generic.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

// The samples of a P4 (raw PBM) image, whose 1 is black: PDF's 0.
std::string SamplesOfPbm(const std::string& pbm) {
    // "P4\n<width> <height>\n" then the rows.
    size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = pbm.find_first_of(" \n", pbm.find_first_not_of(" \n", at));
    }
    std::string rows = pbm.substr(at + 1);
    for (char& byte : rows) byte = static_cast<char>(~byte);
    return rows;
}

// The rows with the bits past the width cleared, for comparing what a reader takes.
std::string WithinWidth(std::string rows, uint32_t width) {
    const size_t rowBytes = TBitmap::RowBytesOf(width);
    const auto keep = static_cast<unsigned char>(0xFF00u >> ((width - 1) % 8 + 1));
    for (size_t end = rowBytes; end <= rows.size(); end += rowBytes) {
        rows[end - 1] = static_cast<char>(rows[end - 1] & keep);
    }
    return rows;
}

// Rows of four kinds at random; `noise` makes every row noise, so that every context, the one
// typical prediction shares with the pixels among them, turns up.
TBitmap RandomBitmap(uint32_t width, uint32_t height, unsigned seed, bool noise = false) {
    std::mt19937 random(seed);
    TBitmap bitmap{width, height, std::string(TBitmap::RowBytesOf(width) * height, '\0')};
    const size_t rowBytes = bitmap.RowBytes();
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned kind = noise ? 0 : random() % 4;
        for (size_t i = 0; i < rowBytes; ++i) {
            char& byte = bitmap.Rows[y * rowBytes + i];
            switch (kind) {
                case 0:  // noise
                    byte = static_cast<char>(random());
                    break;
                case 1:  // paper
                    byte = '\xFF';
                    break;
                case 2:  // the row above again
                    byte = y > 0 ? bitmap.Rows[(y - 1) * rowBytes + i] : '\xFF';
                    break;
                default:  // mostly paper with ink here and there
                    byte = static_cast<char>(random() % 5 == 0 ? random() : 0xFF);
            }
        }
    }
    return bitmap;
}

TEST(Jbig2Generic, JbigDecDecodesRandomBitmapsExactly) {
    if (const std::string missing = test::MissingPrograms({"jbig2dec"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    const struct {
        uint32_t Width;
        uint32_t Height;
        bool Noise;
    } sizes[] = {{1, 1, false},   {7, 3, false},    {8, 8, false},    {13, 40, false},
                 {64, 17, false}, {333, 95, false}, {1000, 4, false}, {640, 640, true}};
    unsigned seed = 1;
    for (const auto& size : sizes) {
        const TBitmap bitmap = RandomBitmap(size.Width, size.Height, seed++, size.Noise);
        const std::string what = std::to_string(size.Width) + "x" + std::to_string(size.Height);
        test::WriteFile(dir.File("in.jb2"), Jbig2GenericEncode(bitmap));
        const test::ChildResult decoded = test::RunChild(
            {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", dir.File("out.pbm"), dir.File("in.jb2")});
        ASSERT_TRUE(decoded.Exited(0)) << what << ": " << decoded.Describe();
        EXPECT_EQ(WithinWidth(SamplesOfPbm(test::ReadFile(dir.File("out.pbm"))), size.Width),
                  WithinWidth(bitmap.Rows, size.Width))
            << what;
    }
}

TEST(Jbig2Generic, RefusesBitmapsOutOfRange) {
    EXPECT_ANY_THROW(Jbig2GenericEncode(TBitmap{0, 5, {}}));
    EXPECT_ANY_THROW(Jbig2GenericEncode(TBitmap{8, 2, std::string(1, '\0')}));
}

}  // namespace
}  // namespace tamsel
