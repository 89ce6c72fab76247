// Whole files whose images only the strongest run re-encodes: JPEG images of every colour kind
// (ImageMagick's) placed by ReportLab (which adds an ASCII85 layer over them), and LZW images
// with and without a predictor. Each output is checked by qpdf, has the input's pages and
// renders exactly as the input with poppler; the counts say what was done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SameDocument.h"
#include "analysis/PDFAnalyst.h"
#include "optimiser/Tamsel.h"
#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"
#include "support/ReferenceCodecs.h"
#include "support/StreamEncoding.h"

namespace tamsel {
namespace {

// ReportLab is Debian's python3-reportlab: the system's Python, not one of a virtual setup.
const char* const kSystemPython = "/usr/bin/python3";

TCleanResult OptimiseMax(const std::string& input, const std::string& output, bool baseline) {
    TPDFAnalyst analyst;
    analyst.LoadFromFile(input);
    EXPECT_FALSE(analyst.Failed);
    TTamsel tamsel;
    tamsel.MaxCompression = true;
    tamsel.BaselineJpeg = baseline;
    TCleanResult result;
    tamsel.Execute(&analyst, output, nullptr, {}, nullptr, result);
    EXPECT_FALSE(result.Cancelled);
    return result;
}

// Both JPEG modes are run, progressive and then baseline, each into its own file in dir. `images`
// is the exact number of images that must be re-encoded, and `pages` is the page count that
// ExpectSameDocument compares against the input.
void ExpectImagesShrunk(const std::string& input, const test::TempDir& dir, int images,
                        size_t pages) {
    for (const bool baseline : {false, true}) {
        const std::string what = input + (baseline ? " baseline" : "");
        const std::string output = dir.File(baseline ? "out-baseline.pdf" : "out.pdf");
        const TCleanResult result = OptimiseMax(input, output, baseline);
        EXPECT_EQ(result.ImagesRecompressed, images) << what;
        EXPECT_GT(result.BytesSavedByImages, 0) << what;
        // Image savings are part of the compression savings, and image streams are part of all
        // recompressed streams, so each image figure can be at most its total.
        EXPECT_LE(result.BytesSavedByImages, result.BytesSavedByCompression) << what;
        EXPECT_LE(result.ImagesRecompressed, result.StreamsRecompressed) << what;
        const std::string written = test::ReadFile(output);
        // The search runs on the raw output bytes, so neither filter name may appear anywhere in
        // the file. Every LZW and ASCII85 layer must have been replaced, not just some of them.
        for (const char* gone : {"/LZWDecode", "/ASCII85Decode"}) {
            EXPECT_EQ(written.find(gone), std::string::npos) << what << ": " << gone;
        }
        test::ExpectSameDocument(input, output, pages, what);
    }
}

TEST(ImageProducers, JpegImagesWrittenAgainPagesTheSame) {
    if (const std::string missing =
            test::MissingPrograms({"convert", kSystemPython, "qpdf", "pdftoppm"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    // Each kind lists extra convert arguments with the output file name last. The loop below
    // inserts everything before kind.end() - 1 and then appends the name as a path in dir.
    const std::vector<std::vector<std::string>> kinds = {
        {"rgb.jpg"},
        {"-colorspace", "Gray", "grey.jpg"},
        {"-colorspace", "CMYK", "cmyk.jpg"},  // inverted under Adobe's marker
        {"-profile", "/usr/share/color/icc/ghostscript/default_rgb.icc", "icc.jpg"},
        {"-interlace", "Plane", "progressive.jpg"},
    };
    std::string script =
        "import sys\nfrom reportlab.pdfgen import canvas\nc = canvas.Canvas(sys.argv[1])\n";
    for (const auto& kind : kinds) {
        // The fixed seed and size make the plasma picture the same on every run.
        // `jpeg:optimize-coding=false` stops convert from optimising the Huffman tables.
        std::vector<std::string> argv = {
            "convert", "-seed",          "11",      "-size",
            "240x180", "plasma:fractal", "-define", "jpeg:optimize-coding=false"};
        argv.insert(argv.end(), kind.begin(), kind.end() - 1);
        argv.push_back(dir.File(kind.back()));
        const test::ChildResult made = test::RunChild(argv);
        ASSERT_TRUE(made.Exited(0)) << made.Describe();
        // Each image is drawn at the same place and size on a page of its own, so the document has
        // exactly kinds.size() pages, one image per page.
        script += "c.drawImage('" + dir.File(kind.back()) + "', 50, 300, 320, 240)\nc.showPage()\n";
    }
    script += "c.save()\n";
    const std::string input = dir.File("in.pdf");
    const test::ChildResult made = test::RunChild({kSystemPython, "-c", script, input});
    // Only a missing module turns into a skip. Any other failure of the script reaches the
    // assertion below and fails the test.
    if (made.Exited(0) == false && made.errors.find("No module named") != std::string::npos) {
        GTEST_SKIP() << "python3-reportlab is not installed";
    }
    ASSERT_TRUE(made.Exited(0)) << made.Describe();
    // This checks that ReportLab really wrapped the JPEG data in ASCII85 over DCT, which is the
    // layered form the run must remove.
    ASSERT_NE(test::ReadFile(input).find("/ASCII85Decode /DCTDecode"), std::string::npos);
    ExpectImagesShrunk(input, dir, static_cast<int>(kinds.size()), kinds.size());
}

TEST(ImageProducers, LzwImagesBecomeFlatePagesTheSame) {
    if (const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TempDir dir;
    const std::string pixels = test::NoisyGreyRows(120, 90);
    const std::string image =
        "/Type/XObject/Subtype/Image/Width 120/Height 90/BitsPerComponent "
        "8/ColorSpace/DeviceGray/Filter/LZWDecode";
    // The page draws both 120x90 images side by side. Object 5 is plain LZW with EarlyChange 0,
    // matching LzwEncode(..., false). Object 6 has each row filtered with PNG type 1 (Sub) to
    // match /Predictor 11 and /Columns 120, and is encoded with early change on, the default that
    // applies when /EarlyChange is absent.
    test::PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /XObject "
                "<< /A 5 0 R /B 6 0 R >> >> /Contents 4 0 R >>")
        .Stream(4, "", "q 120 0 0 90 20 50 cm /A Do Q q 120 0 0 90 160 50 cm /B Do Q\n")
        .Stream(5, image + "/DecodeParms<</EarlyChange 0>>", test::LzwEncode(pixels, false))
        .Stream(6, image + "/DecodeParms<</Predictor 11/Columns 120>>",
                test::LzwEncode(test::PngFilterRows(pixels, 120, 1, {1}), true))
        .XRef("/Root 1 0 R");
    const std::string input = dir.File("in.pdf");
    b.Save(input);
    ExpectImagesShrunk(input, dir, 2, 1);
}

}  // namespace
}  // namespace tamsel
