// The strongest run (TTamsel::MaxCompression) on whole files: only what the trailer reaches
// survives, streams come out smaller with the same pages, the counts agree with the bytes, the
// report says what was done, and a cancelled run leaves nothing. Outputs are judged by qpdf and
// poppler, never by our own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "optimiser/TamselReport.h"
#include "support/PdfOracle.h"
#include "support/ReferenceCodecs.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

// A 64 by 64 grey ramp with a little noise: a PNG predictor pays on it.
std::string GreyRamp() {
    std::string pixels;
    uint32_t noise = 99;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            noise = noise * 1103515245u + 12345u;
            pixels += static_cast<char>((x * 3 + y * 2 + ((noise >> 16) & 3)) & 0xff);
        }
    }
    return pixels;
}

const char* const kContent =
    "% page 1\nq 100 0 0 100 50 50 cm /Im1 Do Q\n"
    "BT   /F1 24 Tf   20 160 Td   (Hello, world) Tj   ET\n"
    "BT   /F1 12 Tf   20 20 Td   [ (Kerned) -250 (text) ] TJ   ET\n";

// The catalogue, the page tree and one page that shows font 4, image 6 and content 5; the font.
PdfBuilder& OnePage(PdfBuilder& b) {
    return b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << "
                "/F1 4 0 R >> /XObject << /Im1 6 0 R >> >> /Contents 5 0 R >>")
        .Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
}

// One page with a font, a content stream and an image (objects 1-6, info 11). Objects 7-10
// are reachable from nothing that the trailer names: a font that only an unused resource
// dictionary names, and a chain of old annotations that name one another.
PdfBuilder DocumentWithLeftovers() {
    PdfBuilder b("1.4");
    const std::string content = test::ZlibDeflate(kContent, 1);
    OnePage(b)
        .Stream(5, "/Filter /FlateDecode", content)
        .Stream(6,
                "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8",
                GreyRamp())
        .Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
        .Object(8, "<< /OldResources << /Font << /F9 7 0 R >> >> >>")
        .Object(9, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Popup 10 0 R >>")
        .Object(10, "<< /Type /Annot /Subtype /Popup /Rect [0 0 90 40] /Parent 9 0 R >>")
        .Object(11, "<< /Title (Leftovers) >>")
        .XRef("/Root 1 0 R /Info 11 0 R");
    return b;
}

// What the stream objects of a file occupy, each from "n 0 obj" to the end of "endobj",
// object streams and cross-reference streams left out.
int64_t StreamObjectBytes(const std::string& file) {
    static const std::regex header(R"((^|\n)\d+ 0 obj\n)");
    int64_t bytes = 0;
    for (auto it = std::sregex_iterator(file.begin(), file.end(), header);
         it != std::sregex_iterator(); ++it) {
        const size_t start = static_cast<size_t>(it->position()) + (*it)[1].length();
        const size_t end = file.find("\nendobj\n", start);
        if (end == std::string::npos) continue;
        const std::string object = file.substr(start, end + 8 - start);
        if (object.find("\nstream") != std::string::npos &&
            object.find("/ObjStm") == std::string::npos &&
            object.find("/XRef") == std::string::npos) {
            bytes += static_cast<int64_t>(object.size());
        }
    }
    return bytes;
}

// Every object that the file's cross-reference data lists, as qpdf prints it. (A rewrite by
// qpdf would hide what this must see: it keeps only what the trailer reaches.)
std::string AllObjects(const std::string& pdf) {
    const test::QpdfObjects counts = test::QpdfObjectCounts(pdf);
    std::string objects;
    for (int n = 1; n <= counts.inFile + counts.inObjectStreams; ++n) {
        objects += test::QpdfObject(pdf, n) + "\n";
    }
    return objects;
}

class MaxRun : public testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"});
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    }

    // Optimises `input` into out.pdf, the strongest way when `max`; `cancelAtCall` cancels
    // through the flag at that progress call (0: never).
    test::RunOutcome Run(const PdfBuilder& input, bool max, int cancelAtCall = 0) {
        auto analyst = test::Load(dir_, input);
        test::RunOutcome outcome;
        std::atomic<bool> cancel{false};
        int calls = 0;
        TTamsel tamsel;
        tamsel.MaxCompression = max;
        tamsel.Threads = 2;
        try {
            tamsel.Execute(
                analyst.get(), Out(), &cancel,
                [&](int32_t, int32_t, int32_t, bool) {
                    if (++calls == cancelAtCall) cancel = true;
                },
                nullptr, outcome.result);
        } catch (const std::exception& error) {
            outcome.error = test::Told(error);
        }
        outcome.outputExists = std::filesystem::exists(Out());
        if (outcome.outputExists) outcome.output = test::ReadFile(Out());
        return outcome;
    }
    std::string In() const { return dir_.File("in.pdf"); }
    std::string Out() const { return dir_.File("out.pdf"); }

    TempDir dir_;
};

TEST_F(MaxRun, OnlyWhatTheTrailerReachesSurvives) {
    const PdfBuilder input = DocumentWithLeftovers();
    struct Case {
        bool max;
        int32_t unused;      // nothing names 8; only leftovers name 7, 9 and 10
        bool leftoversStay;  // the Courier font and the popup annotation
    };
    for (const Case c : {Case{false, 1, true}, Case{true, 4, false}}) {
        const std::string what = c.max ? "strongest run" : "default run";
        const test::RunOutcome run = Run(input, c.max);
        ASSERT_EQ(run.error, "") << what;
        EXPECT_EQ(run.result.UnusedObjects, c.unused) << what;
        test::ExpectSameDocument(In(), Out(), 1, what);
        const std::string objects = AllObjects(Out());
        ASSERT_NE(objects.find("/Helvetica"), std::string::npos) << what;
        EXPECT_EQ(objects.find("/Courier") != std::string::npos, c.leftoversStay) << what;
        EXPECT_EQ(objects.find("/Popup") != std::string::npos, c.leftoversStay) << what;
        EXPECT_NE(objects.find("(Leftovers)"), std::string::npos) << what << ": the info";
    }
}

TEST_F(MaxRun, StreamsComeOutSmallerAndTheCountsAgreeWithTheBytes) {
    const PdfBuilder input = DocumentWithLeftovers();
    const test::RunOutcome run = Run(input, true);
    ASSERT_EQ(run.error, "");
    test::ExpectSameDocument(In(), Out(), 1, "strongest run");
    EXPECT_TRUE(run.result.MaxCompression);
    // The content stream (minified, deflated harder) and the image (a predictor, deflated).
    EXPECT_EQ(run.result.StreamsRecompressed, 2);
    // Stream objects keep their numbers' widths (5 and 6), and the copier changes nothing else
    // in them, so the bytes saved are exactly what the stream objects lost.
    EXPECT_EQ(run.result.BytesSavedByCompression,
              StreamObjectBytes(input.Data()) - StreamObjectBytes(run.output));
    EXPECT_GT(run.result.BytesSavedByCompression, 1000);
    EXPECT_EQ(run.result.SizeDecrease, input.Size() - static_cast<int64_t>(run.output.size()));

    // The output's content, as qpdf decodes it, is the input's without what separates nothing.
    const std::string expanded = test::QpdfExpanded(Out());
    EXPECT_NE(expanded.find("BT/F1 24 Tf 20 160 Td(Hello, world)Tj ET"), std::string::npos)
        << expanded.substr(0, 2000);
    EXPECT_NE(AllObjects(Out()).find("/Predictor 15"), std::string::npos)
        << "the image's predictor";
}

TEST_F(MaxRun, TheReportNamesRecompressionAndMergingOnlyForTheStrongestRun) {
    const PdfBuilder input = DocumentWithLeftovers();
    for (bool max : {false, true}) {
        const test::RunOutcome run = Run(input, max);
        ASSERT_EQ(run.error, "") << max;
        // The lines themselves are TamselReport's; here the run must ask for them.
        EXPECT_EQ(run.result.MaxCompression, max);
        const std::vector<std::string> lines = CleanReportLines(run.result, In(), Out(), 1);
        EXPECT_EQ(lines.size(), max ? 14u : 11u);
        EXPECT_EQ(run.result.UnusedObjects, max ? 4 : 1);  // the strongest run walks from /Root
        EXPECT_EQ(run.result.StreamsRecompressed > 0, max);
    }
}

// Many pages, each with a stream of its own, so that streams wait on the work queue when the
// run is cancelled.
PdfBuilder ManyPages(int pages) {
    PdfBuilder b("1.4");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 2 * p;
        b.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " +
                           std::to_string(page + 1) + " 0 R >>");
        std::string content;
        for (int i = 0; i < 200; ++i)
            content += std::to_string(i % 90) + " " + std::to_string(p) + " m 5 5 l S\n";
        b.Stream(page + 1, "", content);
    }
    b.XRef("/Root 1 0 R");
    return b;
}

TEST_F(MaxRun, AStreamNamedOnlyByADroppedMetadataKeyGoes) {
    // Every run leaves out "/Metadata" references; under the strongest run, what only such a
    // reference named is reached by nothing in the output.
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Metadata 4 0 R >>")
        .Stream(4, "/Type /Metadata /Subtype /XML", xmp)
        .XRef("/Root 1 0 R");
    const test::RunOutcome run = Run(b, true);
    ASSERT_EQ(run.error, "");
    test::ExpectSameDocument(In(), Out(), 1, "page metadata");
    EXPECT_EQ(AllObjects(Out()).find("/Metadata"), std::string::npos);
    EXPECT_EQ(run.result.UnusedObjects, 1);
}

TEST_F(MaxRun, LengthsGivenByReferenceBecomeNumbersAndObjectsNamedOnlyThereGo) {
    // Object 12 holds the content's length and nothing else names it; object 13 holds the
    // image's length and the information dictionary names it too.
    const std::string content = test::ZlibDeflate(kContent, 1);
    const std::string image = test::ZlibDeflate(GreyRamp(), 1);
    auto stream = [](const std::string& entries, const std::string& data) {
        return "<< " + entries + " >>\nstream\n" + data + "\nendstream";
    };
    PdfBuilder b("1.4");
    OnePage(b)
        .Object(5, stream("/Length 12 0 R /Filter /FlateDecode", content))
        .Object(6, stream("/Length 13 0 R /Filter /FlateDecode /Type /XObject /Subtype /Image "
                          "/Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8",
                          image))
        .Object(11, "<< /Title (Lengths) /ImageBytes 13 0 R >>")
        .Object(12, std::to_string(content.size()))
        .Object(13, std::to_string(image.size()))
        .XRef("/Root 1 0 R /Info 11 0 R");
    static const std::regex integerObject(R"((^|\n)\d+\n)");
    struct Case {
        bool max;
        int32_t unused;
        long integerObjects;
    };
    for (const Case c : {Case{false, 0, 2}, Case{true, 1, 1}}) {
        const std::string what = c.max ? "strongest run" : "default run";
        const test::RunOutcome run = Run(b, c.max);
        ASSERT_EQ(run.error, "") << what;
        test::ExpectSameDocument(In(), Out(), 1, what);
        EXPECT_EQ(run.result.UnusedObjects, c.unused) << what;
        const std::string objects = AllObjects(Out());
        EXPECT_EQ(std::distance(std::sregex_iterator(objects.begin(), objects.end(), integerObject),
                                std::sregex_iterator()),
                  c.integerObjects)
            << what << ":\n"
            << objects;
    }
}

TEST_F(MaxRun, ObjectsOfOneKindStandTogetherInTheObjectStreams) {
    // Pages, each followed by its font, the font's descriptor and its widths (an array), as
    // producers write them; hexadecimal strings and nested dictionaries with a /Type of their
    // own must not change an object's kind. (Fewer than 100 objects keep their order.)
    const int pages = 25;
    PdfBuilder b("1.4");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 4 * p) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; ++p) {
        const int page = 3 + 4 * p;
        const std::string font = std::to_string(page + 1);
        const std::string name = "/Arial" + std::to_string(p);  // no two objects are equal
        b.Object(page,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << "
                 "/Font << /F1 " +
                     font + " 0 R >> >> /Contents 999 0 R >>")
            .Object(page + 1, "<< /Type /Font /Subtype /TrueType /BaseFont " + name +
                                  " /FirstChar 32 /LastChar 34 /Widths " +
                                  std::to_string(page + 3) + " 0 R /FontDescriptor " +
                                  std::to_string(page + 2) + " 0 R >>")
            .Object(page + 2,
                    "<< /Style << /Type /Panose /Panose <0801> >> /Type /FontDescriptor "
                    "/FontName " +
                        name + " /Flags 32 /FontBBox [0 0 1000 1000] >>")
            .Object(page + 3, "[278 278 " + std::to_string(355 + p) + "]");
    }
    b.Stream(999, "", "BT /F1 24 Tf 20 100 Td (Hi) Tj ET\n").XRef("/Root 1 0 R");
    const test::RunOutcome run = Run(b, true);
    ASSERT_EQ(run.error, "");
    test::ExpectSameDocument(In(), Out(), pages, "grouped");
    // The kind of every object in the order of its new number, as qpdf prints it.
    auto kindOf = [](const std::string& object) -> std::string {
        for (const char* kind : {"/FontDescriptor", "/Font", "/Pages", "/Page", "/Catalog"}) {
            if (std::regex_search(object, std::regex(std::string("/Type ") + kind + "\\b"))) {
                return kind;
            }
        }
        return object.substr(0, 1);
    };
    std::vector<std::string> kinds;
    const test::QpdfObjects counts = test::QpdfObjectCounts(Out());
    ASSERT_EQ(counts.inObjectStreams, 2 + 4 * pages);
    for (int n = 1; n <= counts.inObjectStreams; ++n) {
        kinds.push_back(kindOf(test::QpdfObject(Out(), n)));
    }
    std::vector<std::string> runs;
    for (const std::string& kind : kinds) {
        if (runs.empty() || runs.back() != kind) runs.push_back(kind);
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"/Catalog", "/Pages", "/Page", "/Font",
                                              "/FontDescriptor", "["}));
}

TEST_F(MaxRun, ACancelledRunLeavesNoOutput) {
    const int pages = 150;  // 302 objects: 30 progress calls while marking, 30 while copying
    const PdfBuilder input = ManyPages(pages);
    for (int cancelAt : {5, 40, 55}) {
        const test::RunOutcome run = Run(input, true, cancelAt);
        EXPECT_EQ(run.error, "") << cancelAt;
        EXPECT_TRUE(run.result.Cancelled) << cancelAt;
        EXPECT_FALSE(run.outputExists) << "cancelled at progress call " << cancelAt;
        std::vector<std::string> leftovers;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
            if (entry.path().filename() != "in.pdf") leftovers.push_back(entry.path().string());
        }
        EXPECT_TRUE(leftovers.empty()) << leftovers.front();
    }
    // The same file runs to the end when nobody cancels.
    const test::RunOutcome run = Run(input, true);
    ASSERT_EQ(run.error, "");
    EXPECT_FALSE(run.result.Cancelled);
    EXPECT_EQ(run.result.StreamsRecompressed, pages);
    test::ExpectSameDocument(In(), Out(), pages, "not cancelled");
}

TEST_F(MaxRun, ContentSplitOverSeveralStreamsRendersTheSame) {
    // Minifying drops the line end that ends each stream; the streams of a page are read as one
    // with a boundary between them, so "S" and "q" must not run together.
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R 6 "
                "0 R] >>")
        .Stream(4, "", "q 4 w 1 0 0 RG\n10 10 m 90 90 l S\n")
        .Stream(5, "", "Q\n0 0 1 RG 2 w\n")
        .Stream(6, "", "10 90 m 90 10 l S\n% the end\n")
        .XRef("/Root 1 0 R");
    const test::RunOutcome run = Run(b, true);
    ASSERT_EQ(run.error, "");
    test::ExpectSameDocument(In(), Out(), 1, "three content streams");
}

TEST_F(MaxRun, MetadataThatSurvivesStaysUnfiltered) {
    // The catalogue's metadata is named a second time, so it survives; PDF/A readers need
    // every metadata stream readable as it stands.
    const std::string xmp = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" +
                            std::string(3000, ' ') + "</x:xmpmeta><?xpacket end=\"w\"?>";
    PdfBuilder b("1.4");
    b.Object(1,
             "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /PieceInfo << /Keep << /Private 4 "
             "0 R >> >> >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
        .Stream(4, "/Type /Metadata /Subtype /XML", xmp)
        .XRef("/Root 1 0 R");
    const test::RunOutcome run = Run(b, true);
    ASSERT_EQ(run.error, "");
    test::ExpectSameDocument(In(), Out(), 1, "metadata");
    // Streams never go into object streams: unfiltered, the packet stands in the file as is.
    EXPECT_NE(run.output.find(xmp), std::string::npos) << "the metadata is gone or filtered";
}

}  // namespace
}  // namespace tamsel
