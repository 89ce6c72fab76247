// Runs on signed and PDF/A documents: a signature is never broken unasked, a PDF/A document
// stays one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "OptimiserFixture.h"
#include "platform/Exceptions.h"
#include "support/PdfOracle.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

// Unfiltered page content that deflate shrinks: the strongest run compresses it anew.
std::string ContentWorthCompressing() {
    std::string content = "BT /F1 12 Tf 10 40 Td (Claims) Tj ET\n";
    // These hundred identical lines, 19 bytes each, add 1900 bytes that draw nothing but repeat
    // exactly. That gives deflate something to gain, so StreamsRecompressed counts this stream in
    // strongest runs.
    for (int i = 0; i < 100; ++i) content += "q 1 0 0 1 0 0 cm Q\n";
    return content;
}

// A page with text, a catalogue with `catalogueEntries`, an /ID; `more` adds objects from 6 on.
// `modern` ends it with a cross-reference stream (object 20) instead of a table.
PdfBuilder Document(const std::string& catalogueEntries,
                    const std::function<void(PdfBuilder&)>& more, bool modern = false) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogueEntries + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>")
        .Stream(4, "", ContentWorthCompressing())
        .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // `more` runs after objects 1 to 5 and before the cross-reference section is written, so the
    // objects it adds are listed there.
    more(b);
    // Every document gets the same fixed /ID pair, so a run that keeps the ID can be checked by
    // comparing it with the input's.
    const std::string trailer =
        "/Root 1 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <00112233445566778899AABBCCDDEEFF>]";
    if (modern) {
        // Object 20 lies above every number the callers use, which go up to 7, so the
        // cross-reference stream clashes with none of them.
        b.XRefStream(20, trailer);
    } else {
        b.XRef(trailer);
    }
    return b;
}

PdfBuilder SignedDocument() {
    // Field 6 is a signature field whose value, object 7, is a signature dictionary with a
    // /ByteRange and /Contents. This is what the analyst reads as Signed, as the assert in the
    // test checks.
    return Document("/AcroForm << /Fields [6 0 R] /SigFlags 3 >>", [](PdfBuilder& b) {
        b.Object(6, "<< /FT /Sig /T (s) /V 7 0 R >>")
            .Object(7, "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <00> >>");
    });
}

// A catalogue metadata stream that claims PDF/A `part` and `conformance`, and two equal fonts
// for the strongest run to merge.
PdfBuilder PdfADocument(const std::string& part, const std::string& conformance,
                        bool modern = false) {
    const std::string xmp =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='" +
        part + "' pdfaid:conformance='" + conformance + "'/></rdf:RDF></x:xmpmeta>";
    // /Extra makes object 7, a font equal to object 5, reachable from the catalogue. Only
    // strongest runs merge the pair, which gives DuplicatesMerged 1 there and 0 in default runs.
    return Document(
        "/Metadata 6 0 R /Extra 7 0 R",
        [&](PdfBuilder& b) {
            b.Stream(6, "/Type /Metadata /Subtype /XML", xmp, true)
                .Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        },
        modern);
}

// The written file is loaded anew, so the checks read what was saved rather than the state the run
// left in its own analyst.
std::unique_ptr<TPDFAnalyst> Reloaded(const std::string& path) {
    auto analyst = std::make_unique<TPDFAnalyst>();
    analyst->LoadFromFile(path);
    return analyst;
}

TEST(SignedRun, IsRefusedWithoutLeavingAnythingUnlessAllowed) {
    TempDir dir;
    const auto analyst = test::Load(dir, SignedDocument());
    ASSERT_TRUE(analyst->Signed);
    TTamsel tamsel;
    TCleanResult result;
    try {
        // Without AllowSigned this call must throw. ADD_FAILURE is reached only when it returns
        // normally.
        tamsel.Execute(analyst.get(), dir.File("out.pdf"), nullptr, {}, nullptr, result);
        ADD_FAILURE() << "a signed file was optimised unasked";
    } catch (const Exception& error) {
        EXPECT_EQ(test::Told(error),
                  "このファイルには電子署名があります。最適化すると署名が無効になるため、"
                  "最適化しませんでした。");
    }
    EXPECT_TRUE(result.Cancelled);  // the result keeps its first values
    // The folder is counted entry by entry. Only the input that Load saved may be there, which
    // shows the refused run left no output or temporary file behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "only the input";

    tamsel.AllowSigned = true;
    // The same analyst and result are used again, now with signed files allowed.
    tamsel.Execute(analyst.get(), dir.File("out.pdf"), nullptr, {}, nullptr, result);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_TRUE(result.SignaturesVoided) << "the report must say the signatures no longer hold";
    EXPECT_TRUE(Reloaded(dir.File("out.pdf"))->Signed) << "the field and its value are kept";
}

TEST(PdfARun, KeepsMetadataAndIdAndWritesNoObjectStreamsForPartOne) {
    const std::string missing = test::MissingPrograms({"qpdf"});
    const struct {
        std::string part;
        TObjectStreamMode mode;
        bool max;
        bool modern;       // the output's layout
        bool modernInput;  // a claim of part 1 that the file's layout already breaks
    } cases[] = {
        {"1", TObjectStreamMode::Preserve, false, false, false},
        {"1", TObjectStreamMode::Generate, false, false, false},
        {"1", TObjectStreamMode::Preserve, true, false, false},
        {"2", TObjectStreamMode::Generate, false, true, false},
        {"2", TObjectStreamMode::Preserve, true, true, false},
        // Only the strongest run treats such a file as any other; the default run keeps to
        // what it always wrote.
        {"1", TObjectStreamMode::Preserve, false, false, true},
        {"1", TObjectStreamMode::Preserve, true, true, true},
    };
    for (const auto& c : cases) {
        const std::string what =
            c.part + (c.max ? " max" : " default") + (c.modernInput ? " modern input" : "");
        // Each case gets its own folder and its own input, so no output from an earlier case can
        // be read by a later one.
        TempDir dir;
        const PdfBuilder input = PdfADocument(c.part, "b", c.modernInput);
        const auto analyst = test::Load(dir, input);
        TTamsel tamsel;
        tamsel.ObjectStreams = c.mode;
        tamsel.MaxCompression = c.max;
        TCleanResult result;
        tamsel.Execute(analyst.get(), dir.File("out.pdf"), nullptr, {}, nullptr, result);
        EXPECT_FALSE(result.MetadataRemoved) << what;
        EXPECT_TRUE(result.MetadataKeptForPdfA) << what;
        EXPECT_EQ(result.DuplicatesMerged, c.max ? 1 : 0) << what;
        // The content and the deflated metadata, in either layout.
        EXPECT_EQ(result.StreamsRecompressed, c.max ? 2 : 0) << what;

        const auto output = Reloaded(dir.File("out.pdf"));
        // The documents claim conformance "b", so the reloaded claim reads as part plus "B", for
        // example "2B".
        EXPECT_EQ(output->PdfA, c.part + "B") << what;
        EXPECT_EQ(output->TrailerID, analyst->TrailerID) << what;
        // Part 2 outputs always use the modern layout. Part 1 outputs keep a table, except when a
        // strongest run meets an input that already ends in a cross-reference stream.
        EXPECT_EQ(output->IsModern(), c.modern) << what;
        if (c.max) {
            // file_size gives an unsigned value, so it is cast to compare with the builder's
            // signed size.
            EXPECT_LT(static_cast<int64_t>(std::filesystem::file_size(dir.File("out.pdf"))),
                      input.Size())
                << what;
        }
        // qpdf was looked up once before the loop; without it, these checks are skipped and the
        // rest of the case still runs.
        if (missing.empty()) {
            EXPECT_EQ(test::QpdfCheck(dir.File("out.pdf")).exitCode, 0) << what;
            EXPECT_EQ(test::QpdfPageCount(dir.File("out.pdf")), 1) << what;
        }
    }
}

TEST(PdfARun, KeepMetadataKeepsAnyFilesMetadataWithoutAPdfALine) {
    // This metadata claims no PDF/A part, so only KeepMetadata decides whether it stays, and
    // MetadataKeptForPdfA must stay false either way.
    const PdfBuilder input = Document("/Metadata 6 0 R", [](PdfBuilder& b) {
        b.Stream(6, "/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    });
    for (bool keep : {false, true}) {
        TempDir dir;
        const auto analyst = test::Load(dir, input);
        TTamsel tamsel;
        tamsel.KeepMetadata = keep;
        TCleanResult result;
        tamsel.Execute(analyst.get(), dir.File("out.pdf"), nullptr, {}, nullptr, result);
        EXPECT_EQ(result.MetadataRemoved, !keep);
        EXPECT_FALSE(result.MetadataKeptForPdfA);
        const auto output = Reloaded(dir.File("out.pdf"));
        EXPECT_EQ(output->MetadataID != -1, keep);
        // The raw bytes are searched as well, so dropped metadata must be gone from the file, not
        // just unlinked from the catalogue.
        EXPECT_EQ(test::ReadFile(dir.File("out.pdf")).find("xmpmeta") != std::string::npos, keep);
    }
}

}  // namespace
}  // namespace tamsel
