// Small documents in the PDF 1.5 forms, and the same document classically to compare with,
// shared by the analyser's and the optimiser's tests. Each draws some text and a filled box on
// one page, so that renderings can be compared.
#pragma once

#include <string>

#include "support/PdfBuilder.h"

namespace tamsel::test {

// The page's content stream, as object `n`.
void AddPageContents(PdfBuilder& builder, int n);

// 1 catalogue, 2 page tree, 3 page and 5 font in object stream 6; 4 the page's contents; 7 the
// cross-reference stream, with `entries` (at least /Root) and laid out as `layout` says.
PdfBuilder CompressedDocument(const PdfBuilder::StreamLayout& layout,
                              const std::string& entries = "/Root 1 0 R");
PdfBuilder CompressedDocument();

// The same objects in a hybrid section: 1-4 in the classic table, 5 font and 6 information
// dictionary in object stream 7, which only cross-reference stream 8 lists. The table leaves
// 5 and 6 out, or lists them as free (which poppler, unlike qpdf and MuPDF, does not fill in
// from the stream).
PdfBuilder HybridDocument(const std::string& trailerEntries = "/Root 1 0 R /Info 6 0 R",
                          bool compressedListedFree = false);

// 1 catalogue, 2 page tree, 3 page, 4 contents, 5 font, in a classic table with `trailerEntries`.
PdfBuilder ClassicDocument(const std::string& version = "1.4",
                           const std::string& trailerEntries = "/Root 1 0 R");

}  // namespace tamsel::test
