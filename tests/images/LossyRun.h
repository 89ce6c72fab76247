// Runs of the lossy image lever for its tests, and the page comparison that judges them.
#pragma once

#include <string>

#include "images/ImageMode.h"
#include "optimiser/Tamsel.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {

struct LossyRun {
    TCleanResult result;
    std::string output;  // the output file's path
    std::string error;   // the message of the exception that ended the run, if any
};

// A run on the file `input` with the preset `mode` (and --max when `strongest`) into `output`.
LossyRun OptimiseFileLossy(const std::string& input, const std::string& output, TImageMode mode,
                           bool strongest);
// The same on a built file, saved as in.pdf in `dir`, into out.pdf there.
LossyRun OptimiseLossy(const TempDir& dir, const PdfBuilder& input, TImageMode mode,
                       bool strongest);

// The lowest SSIM of a page of `output` against the same page of `input`, both rendered by
// pdftoppm at `dpi` in grey; -1 when the page counts differ or rendering fails.
double LowestPageSsim(const TempDir& dir, const std::string& input, const std::string& output,
                      int dpi);

}  // namespace tamsel::test
