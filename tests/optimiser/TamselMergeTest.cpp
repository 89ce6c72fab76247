// The strongest run's merging of equal objects, on whole files judged by qpdf and poppler:
// equal objects are written once (and merging makes more objects equal), objects whose
// identity counts stay apart, and the bytes the report claims were saved were in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "support/PdfOracle.h"
#include "support/ReferenceCodecs.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class TamselMerge : public testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"});
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    }

    TCleanResult RunMax(const PdfBuilder& input, const TTamsel::TMergeHash& hash = {}) {
        auto analyst = test::Load(dir_, input);
        TCleanResult result;
        TTamsel tamsel;
        tamsel.MaxCompression = true;
        tamsel.Threads = 2;
        tamsel.MergeHash = hash;
        tamsel.Execute(analyst.get(), Out(), nullptr, {}, nullptr, result);
        return result;
    }
    std::string In() const { return dir_.File("in.pdf"); }
    std::string Out() const { return dir_.File("out.pdf"); }

    TempDir dir_;
};

// The dictionary of a deflated DeviceGray image of side x side 8-bit pixels.
std::string GrayImageEntries(int side) {
    const std::string size = std::to_string(side);
    return "/Type /XObject /Subtype /Image /Width " + size + " /Height " + size +
           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode";
}

// Two pages, each with resources of its own that name a font and an image of their own; the
// two fonts are equal, the two images are equal, and so, once those merge, are the resources.
PdfBuilder TwoPagesWithCopiedResources() {
    std::string image;
    for (int i = 0; i < 32 * 32; ++i) image += static_cast<char>((i * 7) & 0xff);
    const std::string deflated = test::ZlibDeflate(image, 6);
    const std::string imageEntries = GrayImageEntries(32);
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 5 0 R "
                "/Contents 9 0 R >>")
        .Object(4,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 6 0 R "
                "/Contents 10 0 R >>")
        .Object(5, "<< /Font << /F1 7 0 R >> /XObject << /Im 11 0 R >> >>")
        .Object(6, "<< /Font << /F1 8 0 R >> /XObject << /Im 12 0 R >> >>")
        .Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Object(8, "<<  /Type /Font /Subtype /Type1\n/BaseFont /Helvetica >>")
        .Stream(9, "", "q 40 0 0 40 5 5 cm /Im Do Q BT /F1 20 Tf 10 60 Td (One) Tj ET")
        .Stream(10, "", "q 40 0 0 40 50 50 cm /Im Do Q BT /F1 20 Tf 10 20 Td (Two) Tj ET")
        .Stream(11, imageEntries, deflated)
        .Stream(12, imageEntries, deflated)
        .XRef("/Root 1 0 R");
    return b;
}

TEST_F(TamselMerge, EqualObjectsAreWrittenOnceAndMergingRepeats) {
    const PdfBuilder input = TwoPagesWithCopiedResources();
    const TCleanResult result = RunMax(input);
    // The font and the image in the first round, the resources they made equal in the second.
    EXPECT_EQ(result.DuplicatesMerged, 3);
    EXPECT_GT(result.BytesSavedByMerging, 0);
    test::ExpectSameDocument(In(), Out(), 2, "merged resources");
    const std::string expanded = test::QpdfExpanded(Out());
    EXPECT_EQ(Occurrences(expanded, "/BaseFont /Helvetica"), 1u);
    EXPECT_EQ(Occurrences(expanded, "/Subtype /Image"), 1u);
    EXPECT_EQ(Occurrences(expanded, "/Font <<"), 1u) << "the resources once merged";
}

TEST_F(TamselMerge, ObjectsWhoseHashesCollideMergeOnlyWhenEqual) {
    // Every object hashes alike: only the byte comparison tells them apart. Two images of other
    // pixels, two fonts of other names and streams whose data decodes or does not must stay
    // apart; the equal pairs still merge.
    PdfBuilder b = TwoPagesWithCopiedResources();
    std::string other;
    for (int i = 0; i < 32 * 32; ++i) other += static_cast<char>((i * 11) & 0xff);
    const std::string imageEntries = GrayImageEntries(32);
    b.Object(13,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 14 0 R "
             "/Contents 9 0 R >>")
        .Object(14, "<< /Font << /F1 15 0 R >> /XObject << /Im 16 0 R >> >>")
        .Object(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
        .Stream(16, imageEntries, test::ZlibDeflate(other, 6))
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 13 0 R] /Count 3 >>")
        .XRef("/Root 1 0 R");
    const TCleanResult colliding = RunMax(b, [](std::string_view) { return uint64_t{42}; });
    EXPECT_EQ(colliding.DuplicatesMerged, 3) << "the equal font, image and resources";
    test::ExpectSameDocument(In(), Out(), 3, "colliding hashes");
    const std::string expanded = test::QpdfExpanded(Out());
    EXPECT_EQ(Occurrences(expanded, "/Subtype /Image"), 2u);
    EXPECT_EQ(Occurrences(expanded, "/BaseFont /Courier"), 1u);
    EXPECT_EQ(Occurrences(expanded, "/BaseFont /Helvetica"), 1u);
}

TEST_F(TamselMerge, DataThatDecodesNeverEqualsDataThatDoesNot) {
    // The second stream's raw bytes are the first one's decoded data, under the same filter:
    // the second cannot be decoded and must not be replaced by the first.
    const std::string text = "0 0 1 rg 10 10 30 30 re f";
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra [4 0 R 5 0 R] >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>")
        .Stream(4, "/Filter /FlateDecode", test::ZlibDeflate(text, 6))
        .Stream(5, "/Filter /FlateDecode", text)
        .XRef("/Root 1 0 R");
    const TCleanResult result = RunMax(b);
    EXPECT_EQ(result.DuplicatesMerged, 0);
    // qpdf shows the first stream decoded and the second as it is: both hold the text.
    EXPECT_EQ(Occurrences(test::QpdfExpanded(Out()), text), 2u);
}

TEST_F(TamselMerge, StreamsOfEqualDataStoredDifferentlyMerge) {
    // The same pixels deflated at two levels (other bytes, other lengths) are one image; a third
    // of other pixels under the same dictionary stays apart.
    std::string pixels;
    std::string other;
    for (int i = 0; i < 64 * 64; ++i) {
        pixels += static_cast<char>((i * i / 7) & 0xff);
        other += static_cast<char>((i * 5) & 0xff);
    }
    const std::string fast = test::ZlibDeflate(pixels, 1);
    const std::string small = test::ZlibDeflate(pixels, 9);
    ASSERT_NE(fast, small);
    const std::string entries = GrayImageEntries(64);
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
                "/Resources << /XObject << /A 5 0 R /B 6 0 R /C 7 0 R >> >> /Contents 4 0 R >>")
        .Stream(4, "",
                "q 30 0 0 30 0 0 cm /A Do Q q 30 0 0 30 35 0 cm /B Do Q "
                "q 30 0 0 30 70 0 cm /C Do Q")
        .Stream(5, entries, fast)
        .Stream(6, entries, small)
        .Stream(7, entries, test::ZlibDeflate(other, 9))
        .XRef("/Root 1 0 R");
    const TCleanResult result = RunMax(b);
    EXPECT_EQ(result.DuplicatesMerged, 1);
    test::ExpectSameDocument(In(), Out(), 1, "images stored differently");
    EXPECT_EQ(Occurrences(test::QpdfExpanded(Out()), "/Subtype /Image"), 2u);
}

TEST_F(TamselMerge, EqualPagesStayTwoPages) {
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Contents 5 0 R >>")
        .Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Contents 5 0 R >>")
        .Stream(5, "", "0 0 1 rg 10 10 30 30 re f")
        .XRef("/Root 1 0 R");
    const TCleanResult result = RunMax(b);
    EXPECT_EQ(result.DuplicatesMerged, 0);
    test::ExpectSameDocument(In(), Out(), 2, "equal pages");
}

TEST_F(TamselMerge, LayersOfTheSameNameStayTwoLayers) {
    // Two optional content groups with equal dictionaries are still two layers: one shown, one
    // hidden. Written once, the hidden one would hide the other's content too.
    PdfBuilder b("1.5");
    b.Object(1,
             "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF "
             "[6 0 R] >> >> >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Properties "
                "<< /L1 5 0 R /L2 6 0 R >> >> /Contents 4 0 R >>")
        .Stream(4, "",
                "/OC /L1 BDC 0 0 1 rg 10 10 30 30 re f EMC /OC /L2 BDC 1 0 0 rg 60 60 30 30 re f "
                "EMC")
        .Object(5, "<< /Type /OCG /Name (Layer) >>")
        .Object(6, "<< /Type /OCG /Name (Layer) >>")
        .XRef("/Root 1 0 R");
    RunMax(b);
    test::ExpectSameDocument(In(), Out(), 1, "two layers of one name");
}

TEST_F(TamselMerge, TheBytesSavedWereInTheFile) {
    // Two equal streams that deflate to almost nothing: writing one once saves the bytes of
    // the other's object, not the size of its decoded data.
    const std::string zeros(200000, '0');
    const std::string deflated = test::ZlibDeflate(zeros, 9);
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra [4 0 R 5 0 R] >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>")
        .Stream(4, "/Filter /FlateDecode", deflated)
        .Stream(5, "/Filter /FlateDecode", deflated)
        .XRef("/Root 1 0 R");
    const TCleanResult result = RunMax(b);
    ASSERT_EQ(result.DuplicatesMerged, 1);
    const int64_t objectBytes = b.OffsetOf(5) - b.OffsetOf(4);
    EXPECT_GT(result.BytesSavedByMerging, 0);
    EXPECT_LE(result.BytesSavedByMerging, objectBytes)
        << "the input holds the merged object in " << objectBytes << " bytes";
    test::ExpectSameDocument(In(), Out(), 1, "equal streams");
}

}  // namespace
}  // namespace tamsel
