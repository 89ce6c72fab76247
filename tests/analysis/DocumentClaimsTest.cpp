// What a document claims about itself: signatures and PDF/A conformance.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "analysis/PDFAnalyst.h"
#include "analysis/XmpPdfA.h"
#include "support/ChildProcess.h"
#include "support/ModernDocuments.h"
#include "support/PdfBuilder.h"
#include "support/SignedDocument.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

// The XMP that Ghostscript writes, cut to what matters here.
std::string Xmp(const std::string& description) {
    // Wraps `description` in the packet and RDF envelope; an empty description leaves the packet
    // with no pdfaid properties.
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n" +
           description + "\n</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

// The claim is read from attributes or child elements alike, with blanks trimmed and the letter
// raised: the second case's " 2 " and "u" give "2U".
TEST(PdfAClaim, ReadsPartAndConformanceInBothXmpForms) {
    const struct {
        std::string xmp;
        std::string claim;
    } cases[] = {
        {Xmp("<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' "
             "pdfaid:part='1' pdfaid:conformance='B'/>"),
         "1B"},
        {Xmp("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
             "<pdfaid:part> 2 </pdfaid:part><pdfaid:conformance>u</pdfaid:conformance>"
             "</rdf:Description>"),
         "2U"},
        // Another prefix bound to the same schema.
        {Xmp("<rdf:Description xmlns:id = 'http://www.aiim.org/pdfa/ns/id/' id:part = \"3\" "
             "id:conformance=\"A\"/>"),
         "3A"},
        // PDF/A-4 has no conformance level, or E or F.
        {Xmp("<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>"
             "<pdfaid:part>4</pdfaid:part><pdfaid:rev>2020</pdfaid:rev></rdf:Description>"),
         "4"},
        {Xmp("<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='4' "
             "pdfaid:conformance='F'/>"),
         "4F"},
        // No claim: no schema, no part, a part that is no number, a longer name.
        {Xmp("<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'/>"), ""},
        {Xmp("<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' "
             "pdfaid:conformance='B'/>"),
         ""},
        {Xmp("<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' "
             "pdfaid:part='one' pdfaid:conformance='B'/>"),
         ""},
        {Xmp("<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' "
             "xpdfaid:part='1'/>"),
         ""},
        {"", ""},
    };
    // The cases have no names, so the XMP itself is printed with a failure.
    for (const auto& c : cases) EXPECT_EQ(PdfAClaim(c.xmp), c.claim) << c.xmp;
}

// Any exception from LoadFromFile propagates and fails the test.
std::unique_ptr<TPDFAnalyst> Loaded(const std::string& path) {
    auto analyst = std::make_unique<TPDFAnalyst>();
    analyst->LoadFromFile(path);
    return analyst;
}

// Each case passes its own TempDir, so no case reads another case's in.pdf.
std::unique_ptr<TPDFAnalyst> Loaded(const TempDir& dir, const PdfBuilder& pdf) {
    pdf.Save(dir.File("in.pdf"));
    return Loaded(dir.File("in.pdf"));
}

// One page and a catalogue with `catalogueEntries`; `more` adds objects from 6 on.
PdfBuilder Document(const std::string& catalogueEntries,
                    const std::function<void(PdfBuilder&)>& more) {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogueEntries + " >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    more(b);
    // The cross-reference section is written after `more`, so it lists the objects `more` adds as
    // well.
    b.XRef("/Root 1 0 R");
    return b;
}

TEST(DocumentClaims, ASignatureIsASignedValueOrADocMDPPermission) {
    // A value counts as a signature only with a /ByteRange, as the case without one shows; a
    // one-byte /Contents is enough here.
    const std::string signature = "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <00> >>";
    const struct {
        const char* what;
        std::string catalogue;
        std::function<void(PdfBuilder&)> more;
        bool isSigned;
    } cases[] = {
        {"signed field", "/AcroForm 6 0 R",
         [&](PdfBuilder& b) {
             b.Object(6, "<< /Fields [7 0 R] >>")
                 .Object(7, "<< /FT /Sig /T (s) /V 8 0 R >>")
                 .Object(8, signature);
         },
         true},
        {"direct form and value", "/AcroForm << /Fields [6 0 R] >>",
         [&](PdfBuilder& b) { b.Object(6, "<< /FT /Sig /V " + signature + " >>"); }, true},
        {"type inherited by a kid", "/AcroForm << /Fields [6 0 R] >>",
         [&](PdfBuilder& b) {
             // /FT /Sig sits on the parent only, and the kid holding /V inherits it.
             b.Object(6, "<< /FT /Sig /T (p) /Kids [7 0 R] >>")
                 .Object(7, "<< /Parent 6 0 R /V 8 0 R >>")
                 .Object(8, signature);
         },
         true},
        {"DocMDP permission", "/Perms << /DocMDP 6 0 R >>",
         [&](PdfBuilder& b) { b.Object(6, signature); }, true},
        {"empty signature field", "/AcroForm << /Fields [6 0 R] >>",
         [](PdfBuilder& b) { b.Object(6, "<< /FT /Sig /T (empty) >>"); }, false},
        {"value without a byte range", "/AcroForm << /Fields [6 0 R] >>",
         [](PdfBuilder& b) { b.Object(6, "<< /FT /Sig /V << /Type /Sig >> >>"); }, false},
        {"text field", "/AcroForm << /Fields [6 0 R] >>",
         [&](PdfBuilder& b) { b.Object(6, "<< /FT /Tx /V " + signature + " >>"); }, false},
        {"UR3 permission only", "/Perms << /UR3 6 0 R >>",
         [&](PdfBuilder& b) { b.Object(6, signature); }, false},
        {"fields that name each other", "/AcroForm << /Fields [6 0 R] >>",
         [](PdfBuilder& b) {
             // Fields 6 and 7 are each other's kids; the load must still end, finding no
             // signature.
             b.Object(6, "<< /FT /Sig /Kids [7 0 R] >>").Object(7, "<< /Kids [6 0 R] >>");
         },
         false},
        {"form that leads nowhere", "/AcroForm 40 0 R", [](PdfBuilder&) {}, false},
    };
    // The last case's /AcroForm names object 40, which is never written.
    for (const auto& c : cases) {
        TempDir dir;
        const auto analyst = Loaded(dir, Document(c.catalogue, c.more));
        EXPECT_EQ(analyst->Signed, c.isSigned) << c.what;
        // A page count of 1 in every case shows that following forms and permissions leaves the
        // page tree read too.
        EXPECT_EQ(analyst->PageCount, 1) << c.what;
    }
}

TEST(DocumentClaims, RealSignaturesInClassicAndModernFiles) {
    // Both programs are needed; without either the test is skipped rather than failed.
    if (const std::string missing = test::MissingPrograms({"openssl", "qpdf"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    const std::string classic = test::SaveSignedDocument(dir, "signed.pdf");
    EXPECT_TRUE(Loaded(classic)->Signed);
    // qpdf moves the field and its value into object streams.
    const std::string modern = dir.File("modern.pdf");
    // Exited(0) requires qpdf to end normally with status 0 before the copy is read.
    ASSERT_TRUE(test::RunChild({"qpdf", "--object-streams=generate", classic, modern}).Exited(0));
    const auto analyst = Loaded(modern);
    // A positive count proves the copy really uses object streams, so the signature is found
    // through them.
    EXPECT_GT(analyst->ObjectStreamCount, 0);
    EXPECT_TRUE(analyst->Signed);
    // An unsigned document checks that the flag is not simply set for every file.
    EXPECT_FALSE(Loaded(dir, test::ClassicDocument())->Signed);
}

// The claim must come from the stream the catalogue's /Metadata names: in the fourth case object 6
// holds a claim but nothing refers to it, and in the fifth /Metadata names a dictionary with no
// stream data.
TEST(DocumentClaims, PdfAComesFromTheCataloguesMetadataPlainOrDeflated) {
    const std::string claim =
        Xmp("<rdf:Description xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='2' "
            "pdfaid:conformance='B'/>");
    const struct {
        const char* what;
        std::string catalogue;
        std::function<void(PdfBuilder&)> more;
        std::string pdfA;
    } cases[] = {
        {"plain", "/Metadata 6 0 R",
         [&](PdfBuilder& b) { b.Stream(6, "/Type /Metadata /Subtype /XML", claim); }, "2B"},
        {"deflated", "/Metadata 6 0 R",
         [&](PdfBuilder& b) { b.Stream(6, "/Type /Metadata /Subtype /XML", claim, true); }, "2B"},
        {"metadata without a claim", "/Metadata 6 0 R",
         [&](PdfBuilder& b) { b.Stream(6, "/Type /Metadata", Xmp("")); }, ""},
        {"claim in a page's metadata only", "",
         [&](PdfBuilder& b) { b.Stream(6, "/Type /Metadata", claim); }, ""},
        {"metadata that is no stream", "/Metadata 6 0 R",
         [&](PdfBuilder& b) { b.Object(6, "<< /Type /Metadata >>"); }, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto analyst = Loaded(dir, Document(c.catalogue, c.more));
        EXPECT_EQ(analyst->PdfA, c.pdfA) << c.what;
        // No case has a signature, so Signed stays false beside each PdfA result.
        EXPECT_FALSE(analyst->Signed) << c.what;
    }
}

}  // namespace
}  // namespace tamsel
