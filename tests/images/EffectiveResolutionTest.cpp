// Where images are drawn decides whether they are resampled: handmade files whose grey photo
// (256 × 256) is drawn through matrices, forms, q/Q and more than one use, or named where the
// walk cannot follow. The output's image dictionary says what was done.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LossyRun.h"
#include "support/PdfOracle.h"

namespace tamsel {
namespace {

using test::PdfBuilder;

// A grey picture with grain: many levels, so the lever takes it for a photograph.
std::string GreyPhoto(int side) {
    std::string samples;
    uint32_t noise = 7;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            noise = noise * 1103515245 + 12345;
            const int value = static_cast<int>(128 + 90 * std::sin(x * 0.05) * std::cos(y * 0.04)) +
                              static_cast<int>(noise >> 29);
            samples += static_cast<char>(static_cast<uint8_t>(value));
        }
    }
    return samples;
}

struct TCase {
    const char* what;
    std::string content;      // the page's
    std::string pageExtra;    // more keys of the page
    std::string formContent;  // form 7's, drawn as /Fm
    std::string formMatrix;
    int side;                   // of the image
    const char* widthExpected;  // in the output's image dictionary
};

PdfBuilder Document(const TCase& c) {
    PdfBuilder pdf("1.4");
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3,
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               "/Resources << /XObject << /Im 5 0 R" +
                   (c.formContent.empty() ? std::string() : " /Fm 7 0 R") + " >> >> " +
                   c.pageExtra + " >>");
    pdf.Stream(4, "", c.content, true);
    const std::string side = std::to_string(c.side);
    pdf.Stream(5,
               "/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
                   " /ColorSpace /DeviceGray /BitsPerComponent 8",
               GreyPhoto(c.side), true);
    pdf.Object(6, "<< /Producer (test) >>");
    pdf.Stream(7,
               "/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Matrix [" + c.formMatrix +
                   "] /Resources << /XObject << /Im 5 0 R >> >>",
               c.formContent, true);
    pdf.XRef("/Root 1 0 R /Info 6 0 R");
    return pdf;
}

TEST(EffectiveResolution, LargestUseDecides) {
    // At 150 ppi a half-inch (36 pt) use needs 75 pixels; 256 pixels there are 512 ppi.
    const TCase cases[] = {
        {"drawn small", "36 0 0 36 0 0 cm /Im Do", "", "", "1 0 0 1 0 0", 256, "/Width 75"},
        {"q/Q restores", "q 500 0 0 500 0 0 cm Q 36 0 0 36 0 0 cm /Im Do", "", "", "1 0 0 1 0 0",
         256, "/Width 75"},
        {"rotated", "0 36 -36 0 100 100 cm /Im Do", "", "", "1 0 0 1 0 0", 256, "/Width 75"},
        {"also drawn large", "q 36 0 0 36 0 0 cm /Im Do Q 400 0 0 400 0 0 cm /Im Do", "", "",
         "1 0 0 1 0 0", 256, "/Width 256"},
        {"form matrix enlarges", "/Fm Do", "", "36 0 0 36 0 0 cm /Im Do", "4 0 0 4 0 0", 256,
         "/Width 256"},
        {"form matrix shrinks", "/Fm Do", "", "144 0 0 144 0 0 cm /Im Do", "0.25 0 0 0.25 0 0", 256,
         "/Width 75"},
        {"named where the walk cannot see", "36 0 0 36 0 0 cm /Im Do", "/Thumb 5 0 R", "",
         "1 0 0 1 0 0", 256, "/Width 256"},
        {"after an inline image",
         "BI /W 2 /H 1 /CS /G /BPC 8 ID \x01\x02 EI 36 0 0 36 0 0 cm /Im Do", "", "", "1 0 0 1 0 0",
         256, "/Width 75"},
        {"too small to touch", "4 0 0 4 0 0 cm /Im Do", "", "", "1 0 0 1 0 0", 60, "/Width 60"},
    };
    for (const TCase& c : cases) {
        test::TempDir dir;
        const test::LossyRun run = test::OptimiseLossy(dir, Document(c), TImageMode::Ebook, false);
        ASSERT_TRUE(run.error.empty()) << c.what << ": " << run.error;
        const std::string image = test::QpdfObject(run.output, 5);
        EXPECT_NE(image.find(c.widthExpected), std::string::npos) << c.what << ": " << image;
        EXPECT_EQ(test::QpdfCheck(run.output).exitCode, 0) << c.what;
    }
}

}  // namespace
}  // namespace tamsel
