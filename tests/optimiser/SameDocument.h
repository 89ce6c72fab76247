// The verdict on an optimised copy: qpdf accepts it without a warning, and it has the pages of
// its input, rendered to the same pixels.
#pragma once

#include <initializer_list>
#include <string>

#include "support/PdfBuilder.h"

namespace tamsel::test {

// Expects `output` to pass "qpdf --check" and to have `pages` pages, as `input` does, that
// render exactly as the input's. `what` names the case in failure messages.
void ExpectSameDocument(const std::string& input, const std::string& output, size_t pages,
                        const std::string& what = "");

// The first `pages` pages as another renderer draws them at 60 dpi ("mutool" for MuPDF, "gs"
// for Ghostscript), in one text; the images go into `dir` under names that begin with `prefix`.
std::string DrawnPages(const TempDir& dir, const std::string& tool, const std::string& pdf,
                       const std::string& prefix, int pages);

// Expects each of `tools` (as for DrawnPages) to draw the first `pages` pages of `input` and
// `output` alike.
void ExpectSameDrawing(const TempDir& dir, std::initializer_list<const char*> tools,
                       const std::string& input, const std::string& output, int pages);

}  // namespace tamsel::test
