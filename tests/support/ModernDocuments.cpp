#include "support/ModernDocuments.h"

namespace tamsel::test {

namespace {
constexpr const char* kCatalogue = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr const char* kPageTree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
constexpr const char* kPage =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
    "/Resources << /Font << /F1 5 0 R >> >> >>";
constexpr const char* kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
}  // namespace

void AddPageContents(PdfBuilder& builder, int n) {
    builder.Stream(n, "",
                   "BT /F1 24 Tf 20 150 Td (Object streams) Tj ET\n0 0 1 rg 20 20 120 80 re f");
}

PdfBuilder CompressedDocument(const PdfBuilder::StreamLayout& layout, const std::string& entries) {
    PdfBuilder b("1.5");
    b.Compressed(1, kCatalogue).Compressed(2, kPageTree).Compressed(3, kPage).Compressed(5, kFont);
    b.ObjectStream(6);
    AddPageContents(b, 4);
    b.XRefStream(7, entries, layout);
    return b;
}

PdfBuilder CompressedDocument() {
    return CompressedDocument(PdfBuilder::StreamLayout{});
}

PdfBuilder HybridDocument(const std::string& trailerEntries, bool compressedListedFree) {
    PdfBuilder b("1.4");
    b.Object(1, kCatalogue).Object(2, kPageTree).Object(3, kPage);
    AddPageContents(b, 4);
    b.Compressed(5, kFont).Compressed(6, "<< /Title (Hybrid) >>").ObjectStream(7);
    b.HybridXRef(8, trailerEntries, PdfBuilder::StreamLayout{}, compressedListedFree);
    return b;
}

PdfBuilder ClassicDocument(const std::string& version, const std::string& trailerEntries) {
    PdfBuilder b(version);
    b.Object(1, kCatalogue).Object(2, kPageTree).Object(3, kPage);
    AddPageContents(b, 4);
    b.Object(5, kFont).XRef(trailerEntries);
    return b;
}

}  // namespace tamsel::test
