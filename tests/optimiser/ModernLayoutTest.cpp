// The optimiser on PDF 1.5 structure and the three output layouts. Every output is judged by
// qpdf and by poppler's rendering against its input, never by our own reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "support/ModernDocuments.h"
#include "support/PdfOracle.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::ClassicDocument;
using test::CompressedDocument;
using test::HybridDocument;
using test::PdfBuilder;
using test::TempDir;
using Mode = TObjectStreamMode;
using Layout = PdfBuilder::StreamLayout;
using Predictor = PdfBuilder::Predictor;

const char* Name(Mode mode) {
    switch (mode) {
        case Mode::Preserve:
            return "preserve";
        case Mode::Generate:
            return "generate";
        case Mode::Disable:
            return "disable";
    }
    return "?";
}

class ModernLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"});
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    }

    // Optimises `input` with `mode`; expects a run without error whose output qpdf accepts and
    // that renders as the input does, or as `reference` does where poppler cannot read the
    // input.
    test::RunOutcome OptimiseChecked(const PdfBuilder& input, Mode mode, const std::string& what,
                                     const PdfBuilder* reference = nullptr) {
        test::RunOutcome run = test::Optimise(dir_, input, mode);
        EXPECT_EQ(run.error, "") << what;
        EXPECT_TRUE(run.outputExists) << what;
        if (!run.outputExists) return run;
        std::string expected = In();
        if (reference) {
            expected = dir_.File("reference.pdf");
            reference->Save(expected);
        }
        test::ExpectSameDocument(expected, Out(), 1, what);
        return run;
    }

    std::string In() const { return dir_.File("in.pdf"); }
    std::string Out() const { return dir_.File("out.pdf"); }

    TempDir dir_;
};

// What qpdf counts in an output of `objects` survivors without stream data and `streams` with
// it. Modern: the former in one object stream; the latter, that object stream and the
// cross-reference stream in the file. Classic: all in the file. Nothing else: the input's
// object streams and cross-reference streams are never copied.
test::QpdfObjects ModernCounts(int objects, int streams) {
    return {streams + 2, objects};
}

test::QpdfObjects ClassicCounts(int objects, int streams) {
    return {objects + streams, 0};
}

PdfBuilder ClassicUpdatedByAStream() {
    PdfBuilder b = ClassicDocument();
    b.Compressed(6, "<< /Title (update) >>")
        .ObjectStream(7)
        .XRefStream(8, "/Root 1 0 R /Info 6 0 R");
    return b;
}

PdfBuilder StreamUpdatedClassically() {
    PdfBuilder b = CompressedDocument();
    b.Object(8, "<< /Title (update) >>").XRef("/Root 1 0 R /Info 8 0 R");
    return b;
}

TEST_F(ModernLayout, EachModeWritesItsLayoutWithTheSurvivorsOnly) {
    // The survivors: objects without stream data, objects with it. Old object streams and
    // cross-reference streams are never among them.
    const PdfBuilder hybrid = HybridDocument();
    const struct {
        const char* what;
        PdfBuilder input;
        bool modern;
        int objects, streams;
        const PdfBuilder* reference = nullptr;
    } inputs[] = {
        {"classic", ClassicDocument(), false, 4, 1},
        {"cross-reference stream", CompressedDocument(), true, 4, 1},
        {"unfiltered cross-reference stream",
         CompressedDocument(Layout{{1, 2, 1}, {}, false, Predictor::None}), true, 4, 1},
        {"PNG rows", CompressedDocument(Layout{{1, 3, 2}, {}, true, Predictor::PngMixed}), true, 4,
         1},
        {"hybrid", hybrid, true, 5, 1},
        {"hybrid listing its compressed objects free",
         HybridDocument("/Root 1 0 R /Info 6 0 R", true), true, 5, 1, &hybrid},
        {"classic updated by a stream section", ClassicUpdatedByAStream(), true, 5, 1},
        {"stream section updated classically", StreamUpdatedClassically(), true, 5, 1},
    };
    for (const auto& input : inputs) {
        for (const Mode mode : {Mode::Preserve, Mode::Generate, Mode::Disable}) {
            const std::string what = std::string(input.what) + ", " + Name(mode);
            const test::RunOutcome run = OptimiseChecked(input.input, mode, what, input.reference);
            const bool modern = mode == Mode::Generate || (mode == Mode::Preserve && input.modern);
            EXPECT_EQ(test::QpdfObjectCounts(Out()),
                      modern ? ModernCounts(input.objects, input.streams)
                             : ClassicCounts(input.objects, input.streams))
                << what;
            EXPECT_EQ(run.result.UnusedObjects, 0) << what;
            EXPECT_EQ(run.output.find("\nxref\n") != std::string::npos, !modern) << what;
        }
    }
}

TEST_F(ModernLayout, GenerateRaisesVersionsBelow15AndKeepsTheOthers) {
    const struct {
        std::string version;
        Mode mode;
        std::string header;
    } cases[] = {
        {"1.4", Mode::Generate, "%PDF-1.5\n"}, {"1.0", Mode::Generate, "%PDF-1.5\n"},
        {"1.7", Mode::Generate, "%PDF-1.7\n"}, {"2.0", Mode::Generate, "%PDF-2.0\n"},
        {"1.4", Mode::Preserve, "%PDF-1.4\n"}, {"1.4", Mode::Disable, "%PDF-1.4\n"},
        {"1.6", Mode::Disable, "%PDF-1.6\n"},
    };
    for (const auto& c : cases) {
        const std::string what = c.version + ", " + Name(c.mode);
        const test::RunOutcome run = OptimiseChecked(ClassicDocument(c.version), c.mode, what);
        EXPECT_EQ(run.output.substr(0, c.header.size()), c.header) << what;
    }
}

TEST_F(ModernLayout, KeepsTheTrailerIdentifierInEveryLayout) {
    const struct {
        const char* what;
        PdfBuilder input;
    } inputs[] = {
        {"classic", ClassicDocument("1.4", "/Root 1 0 R /ID [<ab01> <CD02>]")},
        // A "%" inside a string of the trailer is no comment.
        {"percent sign in a string before /Root",
         ClassicDocument("1.4", "/ID [(a%b) (c)] /Root 1 0 R")},
        {"cross-reference stream", CompressedDocument(Layout{}, "/Root 1 0 R /ID [<00ff> <ff00>]")},
        {"hybrid", HybridDocument("/Root 1 0 R /ID [<0123> <4567>]")},
    };
    for (const auto& input : inputs) {
        for (const Mode mode : {Mode::Preserve, Mode::Generate, Mode::Disable}) {
            const std::string what = std::string(input.what) + ", " + Name(mode);
            OptimiseChecked(input.input, mode, what);
            const std::string id = test::QpdfTrailerValue(In(), "/ID");
            ASSERT_NE(id, "") << what << ": qpdf finds no /ID in the input";
            EXPECT_EQ(test::QpdfTrailerValue(Out(), "/ID"), id) << what;
        }
    }
}

TEST_F(ModernLayout, CountsAndDropsUnusedObjectsInObjectStreams) {
    // The hybrid file's information dictionary shares its object stream with the font; the
    // update adds an object stream of two objects that nothing names.
    PdfBuilder unreferenced = CompressedDocument();
    unreferenced.Compressed(8, "<< /Unused (first) >>")
        .Compressed(9, "<< /Unused (second) >>")
        .ObjectStream(10)
        .XRefStream(11, "/Root 1 0 R");
    const struct {
        const char* what;
        PdfBuilder input;
        int unused;
        int dropped;  // the input's number of one of them
        const char* text;
    } cases[] = {
        {"beside a survivor", HybridDocument("/Root 1 0 R"), 1, 6, "(Hybrid)"},
        {"in a stream of their own", unreferenced, 2, 9, "/Unused"},
    };
    for (const auto& c : cases) {
        for (const Mode mode : {Mode::Preserve, Mode::Disable}) {
            const std::string what = std::string(c.what) + ", " + Name(mode);
            const test::RunOutcome run = OptimiseChecked(c.input, mode, what);
            EXPECT_EQ(run.result.UnusedObjects, c.unused) << what;
            ASSERT_NE(test::QpdfObject(In(), c.dropped).find(c.text), std::string::npos) << what;
            EXPECT_EQ(test::QpdfExpanded(Out()).find(c.text), std::string::npos) << what;
        }
    }
}

TEST_F(ModernLayout, KeepsWhatOnlyTheHybridStreamLists) {
    // The font and the information dictionary stand in an object stream that only the
    // cross-reference stream of the hybrid section lists; a reader of the classic table alone
    // finds neither.
    const PdfBuilder readable = HybridDocument();
    for (const Mode mode : {Mode::Preserve, Mode::Generate, Mode::Disable}) {
        OptimiseChecked(HybridDocument("/Root 1 0 R /Info 6 0 R", true), mode, Name(mode),
                        &readable);
        const std::string expanded = test::QpdfExpanded(Out());
        EXPECT_NE(expanded.find("/BaseFont /Helvetica"), std::string::npos) << Name(mode);
        EXPECT_NE(expanded.find("/Title (Hybrid)"), std::string::npos) << Name(mode);
        EXPECT_NE(test::QpdfTrailerValue(Out(), "/Info"), "") << Name(mode);
    }
}

TEST_F(ModernLayout, CopiesStreamDataFollowedByOneBlankBeforeEndstream) {
    // Some TeX writers end stream data with a single blank before "endstream", no line end.
    const std::string contents = "BT /F1 24 Tf 20 150 Td (VTeX) Tj ET 0 0 1 rg 20 20 120 80 re f";
    PdfBuilder b("1.4");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>")
        .Object(4, "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents +
                       " endstream")
        .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .XRef("/Root 1 0 R");
    for (const Mode mode : {Mode::Preserve, Mode::Generate}) {
        const test::RunOutcome run = OptimiseChecked(b, mode, Name(mode));
        EXPECT_NE(run.output.find(contents), std::string::npos) << Name(mode);
    }
}

TEST_F(ModernLayout, RefusesAStreamInsideAnObjectStream) {
    PdfBuilder b("1.5");
    b.Compressed(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Compressed(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Compressed(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>")
        .Compressed(4, "<< /Length 7 >>\nstream\n0 0 m S\nendstream")
        .ObjectStream(5)
        .XRefStream(6, "/Root 1 0 R");
    for (const Mode mode : {Mode::Preserve, Mode::Disable}) {
        const test::RunOutcome run = test::Optimise(dir_, b, mode);
        EXPECT_EQ(run.error,
                  "オブジェクト 4 はオブジェクトストリームの中にあるため、ストリームを持てません。")
            << Name(mode);
        EXPECT_FALSE(run.outputExists) << Name(mode);
    }
}

TEST_F(ModernLayout, RefusesAnEncryptedFileWhoseCatalogueIsInAnObjectStream) {
    const test::RunOutcome run = test::Optimise(
        dir_, CompressedDocument(Layout{}, "/Root 1 0 R /Encrypt 9 0 R /ID [<01><01>]"));
    EXPECT_EQ(run.error, test::Japanese(kMsgUnsupported));
    EXPECT_FALSE(run.outputExists);
}

// The classic layout stays byte for byte what it was; an identifier adds its line after /Root.
TEST(ClassicLayout, AddsTheIdentifierAfterRootAndChangesNothingElse) {
    TempDir dir;
    PdfBuilder input = test::ExampleDocument();
    input.Replace("/Root 1 0 R /Info 7 0 R", "/Root 1 0 R /Info 7 0 R /ID [<0a0b><0c0d>]");
    std::string expected = test::kExampleOutput;
    expected.insert(expected.find("/Root 1 0 R\n") + 12, "/ID [<0a0b><0c0d>]\n");
    const test::RunOutcome run = test::Optimise(dir, input);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.output, expected);
}

}  // namespace
}  // namespace tamsel
