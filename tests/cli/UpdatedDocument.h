// The document whose report has the counted lines: a catalogue with metadata, an unused font,
// and a second section.
#pragma once

#include "support/PdfBuilder.h"

namespace tamsel::test {

inline PdfBuilder UpdatedDocument() {
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>")
        .Object(4, "<< /Type /Metadata /Length 4 >>\nstream\nxmp!\nendstream")
        .XRef("/Root 1 0 R");
    b.Object(5, "<< /Type /Font /Unused true >>").XRef("/Root 1 0 R");
    return b;
}

}  // namespace tamsel::test
