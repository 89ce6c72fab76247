// The bilevel lever on single image objects: unfiltered 1-bit images and image masks (ink on
// paper and paper on ink, a mask with /Decode [1 0]) come out as JBIG2 where the output may
// hold it and never where it may not; their JBIG2 and Group 4 codings, drawn by poppler, look
// as the unfiltered objects do.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "SameDocument.h"
#include "images/BilevelImage.h"
#include "optimiser/StreamShrinker.h"
#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

constexpr int kWidth = 403;
constexpr int kHeight = 300;
// Glyphs drawn this many samples to a dot, as a scan at a fine resolution holds them.
constexpr int kDot = 3;

// Lines of "text" in 1-bit samples: four glyphs of 5 × 7 dots at uneven spacing, as a scan holds
// letters off the byte grid; `ink` is the sample value of the marks.
std::string Page(int ink) {
    static const char* const kGlyphs[4][7] = {
        {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
        {"####.", "#...#", "####.", "#...#", "#...#", "#...#", "####."},
        {".####", "#....", "#....", "#....", "#....", "#....", ".####"},
        {"#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#"}};
    const size_t rowBytes = (kWidth + 7) / 8;
    std::string rows(rowBytes * kHeight, ink ? '\0' : '\xFF');
    std::mt19937 random(9);
    for (int top = 8; top + 7 * kDot < kHeight - 8; top += 11 * kDot) {
        for (int left = 6 + static_cast<int>(random() % 4); left + 5 * kDot < kWidth - 6;
             left += 6 * kDot + static_cast<int>(random() % 5)) {
            const auto& glyph = kGlyphs[random() % 4];
            for (int y = 0; y < 7 * kDot; ++y) {
                for (int x = 0; x < 5 * kDot; ++x) {
                    if (glyph[y / kDot][x / kDot] != '#') continue;
                    const int px = left + x;
                    auto& byte =
                        reinterpret_cast<unsigned char&>(rows[(top + y) * rowBytes + px / 8]);
                    byte = static_cast<unsigned char>(ink ? byte | (0x80 >> (px % 8))
                                                          : byte & ~(0x80 >> (px % 8)));
                }
            }
        }
    }
    return rows;
}

// One page that draws image object 5 over a grey ground, so that a mask's holes show.
void SaveDocument(const std::string& path, const std::string& imageEntries,
                  const std::string& data) {
    test::PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 403 300] /Resources << /XObject "
                "<< /I 5 0 R >> >> /Contents 4 0 R >>")
        .Stream(4, "", "0.5 g 0 0 403 300 re f 0 0 1 rg q 403 0 0 300 0 0 cm /I Do Q\n")
        .Stream(5, imageEntries, data)
        .XRef("/Root 1 0 R");
    b.Save(path);
}

// Image object 5 as the copier hands it to the shrinker.
TShrinkRequest ImageRequest(const std::string& entries, const std::string& data, bool jbig2) {
    TShrinkRequest request;
    request.Object = "5 0 obj\n<<";
    request.Object += entries;
    request.Object += "/Length " + std::to_string(data.size()) + ">>\nstream\n";
    request.Object += data;
    request.Object += "\nendstream\nendobj\n";
    request.DataLength = static_cast<int64_t>(data.size());
    request.AllowJbig2 = jbig2;
    return request;
}

TEST(BilevelShrink, ImagesAndMasksKeepTheirPixels) {
    if (const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    const std::string size =
        "/Width " + std::to_string(kWidth) + "/Height " + std::to_string(kHeight);
    const struct {
        const char* Name;
        std::string Entries;
        int Ink;
    } cases[] = {
        {"ink on paper", "/Subtype/Image/ColorSpace/DeviceGray/BitsPerComponent 1" + size, 0},
        {"paper on ink", "/Subtype/Image/ColorSpace/DeviceGray/BitsPerComponent 1" + size, 1},
        {"mask", "/Subtype/Image/ImageMask true" + size, 0},
        {"inverted mask", "/Subtype/Image/ImageMask true/Decode[1 0]" + size, 1},
    };
    test::TempDir dir;
    for (const auto& item : cases) {
        for (const bool jbig2 : {true, false}) {
            const std::string what = std::string(item.Name) + (jbig2 ? " JBIG2" : " Group 4");
            const std::string data = Page(item.Ink);
            const TShrinkResult result = ShrinkStream(ImageRequest(item.Entries, data, jbig2));
            ASSERT_TRUE(result.Recompressed) << what;
            EXPECT_EQ(result.Object.find("/JBIG2Decode") != std::string::npos, jbig2) << what;
            // Group 4 loses to Flate on these drawn pages; the coding itself is judged apart.
            std::string entries;
            std::string coded;
            if (jbig2) {
                const std::string& object = result.Object;
                const size_t begin = object.find("<<");
                const size_t stream = object.find("\nstream\n");
                const size_t end = object.rfind("\nendstream");
                ASSERT_TRUE(begin != std::string::npos && stream != std::string::npos &&
                            end > stream);
                entries = std::regex_replace(object.substr(begin + 2, stream - begin - 4),
                                             std::regex("/Length \\d+"), "");
                coded = object.substr(stream + 8, end - stream - 8);
            } else {
                const auto form = SmallestBilevelForm(TBitmap{kWidth, kHeight, data}, false);
                ASSERT_TRUE(form) << what;
                EXPECT_EQ(form->Filter, "/Filter/CCITTFaxDecode") << what;
                entries = item.Entries + form->Filter + form->Parms;
                coded = form->Data;
            }
            SaveDocument(dir.File("in.pdf"), item.Entries, data);
            SaveDocument(dir.File("out.pdf"), entries, coded);
            test::ExpectSameDocument(dir.File("in.pdf"), dir.File("out.pdf"), 1, what);
        }
    }
}

}  // namespace
}  // namespace tamsel

namespace tamsel {
namespace {

// Group 4 streams that the lever must leave byte for byte: data cut short (readers would each
// fill the missing rows their own way), a size beyond the lever's pixel bound, a variant it does
// not take (byte-aligned rows).
TEST(BilevelShrink, DoubtfulGroup4StaysAsItCame) {
    const std::string rows = Page(0);
    const auto form = SmallestBilevelForm(TBitmap{kWidth, kHeight, rows}, false);
    ASSERT_TRUE(form);
    const std::string size =
        "/Width " + std::to_string(kWidth) + "/Height " + std::to_string(kHeight);
    const std::string parms = "/DecodeParms<</K -1/Columns " + std::to_string(kWidth) + ">>";
    const struct {
        const char* Name;
        std::string Entries;
        std::string Data;
    } cases[] = {
        {"cut short", "/Subtype/Image/ImageMask true" + size + "/Filter/CCITTFaxDecode" + parms,
         form->Data.substr(0, form->Data.size() / 2)},
        {"too many pixels",
         "/Subtype/Image/ImageMask true/Width 1048576/Height 1048576/Filter/CCITTFaxDecode"
         "/DecodeParms<</K -1/Columns 1048576>>",
         form->Data},
        {"byte-aligned",
         "/Subtype/Image/ImageMask true" + size + "/Filter/CCITTFaxDecode/DecodeParms<</K -1" +
             "/EncodedByteAlign true/Columns " + std::to_string(kWidth) + ">>",
         form->Data},
    };
    for (const auto& item : cases) {
        const TShrinkRequest request = ImageRequest(item.Entries, item.Data, true);
        const std::string before = request.Object;
        const TShrinkResult result = ShrinkStream(request);
        EXPECT_FALSE(result.Recompressed) << item.Name;
        EXPECT_EQ(result.Object, before) << item.Name;
    }
}

}  // namespace
}  // namespace tamsel
