// Documents with CFF font programs (FontFile3), made at test time by Debian's producers.
#pragma once

#include <string>

#include "support/PdfBuilder.h"

namespace tamsel::test {

enum class TCffProducer {
    CairoNotoSerifCjk,  // CID-keyed, several font dictionaries, all subroutines kept
    CairoNimbusRoman,   // name-keyed and CID-keyed, all subroutines kept
    Ghostscript,        // ps2pdf from PostScript with URW fonts: flat charstrings
    LuaLaTeX,           // Latin Modern, CID-keyed with flat charstrings
};

// The program that must be installed to make the document.
const char* CffProducerProgram(TCffProducer producer);

// Makes a one-page document in `dir` and returns its path; empty when the producer failed
// (the reason is in `failure`).
std::string MakeCffDocument(TCffProducer producer, const TempDir& dir, std::string& failure);

}  // namespace tamsel::test
