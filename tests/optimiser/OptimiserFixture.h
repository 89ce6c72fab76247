// Helpers for tests of the optimiser: load a built PDF and run the optimiser on it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "analysis/PDFAnalyst.h"
#include "optimiser/Tamsel.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {

// The worked example of the output layout: seven objects, 717 bytes, whose optimised copy has
// 489 bytes (see ExampleOutput).
PdfBuilder ExampleDocument();
extern const char* const kExampleOutput;

// Saves `input` as in.pdf in `dir` and loads it.
std::unique_ptr<TPDFAnalyst> Load(const TempDir& dir, const PdfBuilder& input);

struct RunOutcome {
    TCleanResult result;
    std::string output;  // the output file's bytes, empty when there is none
    bool outputExists = false;
    std::string error;  // the message of the exception that ended the run, if any
};

// Optimises `input` into out.pdf in `dir` with a progress callback that never cancels.
RunOutcome Optimise(const TempDir& dir, const PdfBuilder& input,
                    TObjectStreamMode mode = TObjectStreamMode::Preserve);

// The strongest run on the file `input` into `output`, with `configure` setting its levers;
// the analyser must accept the input and the run must complete.
TCleanResult OptimiseFileStrongest(const std::string& input, const std::string& output,
                                   const std::function<void(TTamsel&)>& configure);

// The text of output object n: the bytes after its header line up to "endobj".
std::string OutputBody(const std::string& output, int n);

}  // namespace tamsel::test
