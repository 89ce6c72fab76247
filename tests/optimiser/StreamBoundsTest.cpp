// Where stream data begins and ends, read as other readers read it: after "stream" and a CR
// alone, and up to the "endstream" that a /Length running into the next objects passes over.
// Every output is judged against a clean copy of the document by qpdf and pdftoppm.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "support/PdfOracle.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

constexpr char kContents[] = "q 40 0 0 40 10 10 cm /Im Do Q 0 0 1 rg 60 60 30 30 re f";
constexpr char kPlaceholder[] = "LLLLLLLLLL";  // a length filled in once offsets are known

// A page that draws an image (object 5) and a box. The contents (object 4) are written as
// `contentsObject` gives them; `length` is its /Length (kPlaceholder to fill in later). The
// image's stream follows the contents directly; object 6 holds an integer when `lengthObject`.
PdfBuilder Page(const std::function<std::string(const std::string& length)>& contentsObject,
                const std::string& length, const std::string& lengthObject = "") {
    std::string pixels;
    for (int i = 0; i < 16; ++i) pixels += static_cast<char>(i * 16);
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                "/Resources << /XObject << /Im 5 0 R >> >> >>")
        .Object(4, contentsObject(length))
        .Stream(5,
                "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8",
                pixels);
    if (!lengthObject.empty()) b.Object(6, lengthObject);
    return b.XRef("/Root 1 0 R");
}

std::string Stream(const std::string& length, const std::string& afterKeyword,
                   const std::string& beforeEnd) {
    return "<< /Length " + length + " >>\nstream" + afterKeyword + kContents + beforeEnd +
           "endstream";
}

// Puts the distance from the contents' data to `end` in place of the placeholder.
PdfBuilder WithLength(PdfBuilder b, const std::function<int64_t(const PdfBuilder&)>& end) {
    const std::string& data = b.Data();
    const int64_t start = static_cast<int64_t>(data.find(kContents, b.OffsetOf(4)));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%-10lld", static_cast<long long>(end(b) - start));
    return b.Replace(kPlaceholder, digits);
}

int64_t ImageEndStream(const PdfBuilder& b) {
    return static_cast<int64_t>(b.Data().find("\nendstream", b.OffsetOf(5)));
}

struct BoundsCase {
    const char* name;
    std::function<PdfBuilder()> make;
    int cut;  // streams whose /Length the report must name as cut
};

const BoundsCase kCases[] = {
    {"a carriage return alone after stream, endstream right after the data",
     [] {
         const std::string length = std::to_string(std::string(kContents).size());
         return Page([](const std::string& l) { return Stream(l, "\r", ""); }, length);
     },
     0},
    {"a carriage return alone after stream, a line end before endstream",
     [] {
         const std::string length = std::to_string(std::string(kContents).size());
         return Page([](const std::string& l) { return Stream(l, "\r", "\n"); }, length);
     },
     0},
    {"a length that runs to the next stream's endstream",
     [] {
         return WithLength(
             Page([](const std::string& l) { return Stream(l, "\n", "\n"); }, kPlaceholder),
             ImageEndStream);
     },
     1},
    {"a length that ends inside the next object",
     [] {
         return WithLength(
             Page([](const std::string& l) { return Stream(l, "\r\n", "\r\n"); }, kPlaceholder),
             [](const PdfBuilder& b) { return b.OffsetOf(5) + 12; });
     },
     1},
    {"an indirect length that runs to the next stream's endstream",
     [] {
         return WithLength(
             Page([](const std::string&) { return Stream("6 0 R", "\n", "\n"); }, "", kPlaceholder),
             ImageEndStream);
     },
     1},
};

class StreamBounds : public testing::TestWithParam<BoundsCase> {
  protected:
    void SetUp() override {
        const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"});
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir_;
};

TEST_P(StreamBounds, DataIsReadAsOtherReadersReadIt) {
    // The same page with a plain line end and the right length.
    const std::string clean = dir_.File("clean.pdf");
    Page([](const std::string& l) { return Stream(l, "\n", "\n"); },
         std::to_string(std::string(kContents).size()))
        .Save(clean);
    const PdfBuilder input = GetParam().make();
    for (const bool strongest : {false, true}) {
        SCOPED_TRACE(strongest ? "strongest run" : "default run");
        auto analyst = test::Load(dir_, input);
        TTamsel tamsel;
        tamsel.MaxCompression = strongest;
        TCleanResult result;
        const std::string output = dir_.File("out.pdf");
        tamsel.Execute(analyst.get(), output, nullptr, {}, nullptr, result);
        EXPECT_EQ(result.StreamsCut, GetParam().cut);
        test::ExpectSameDocument(clean, output, 1, GetParam().name);
        // Contents that took in the neighbour's bytes would name the image a second time.
        const std::string expanded = test::QpdfExpanded(output);
        const size_t first = expanded.find("/Subtype /Image");
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(expanded.find("/Subtype /Image", first + 1), std::string::npos)
            << "the image's object was taken into the contents";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, StreamBounds, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BoundsCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace tamsel
