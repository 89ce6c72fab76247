// "tamsel-cli optimise": writes the optimised copy of each PDF file and prints the report that
// the window shows after its Run command.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "optimiser/Tamsel.h"

namespace CLI {
class App;
}

namespace tamsel::cli {

struct OptimiseOptions {
    std::vector<std::string> Inputs;
    std::string Output;     // -o: the output of the single input
    std::string OutputDir;  // --output-dir: outputs under the inputs' names
    bool Force = false;     // replace existing outputs
    bool Quiet = false;     // no progress bar
    bool Json = false;      // one JSON object per file and line
    unsigned Jobs = 0;      // files optimised at once; 0 for the number of cores
    TObjectStreamMode ObjectStreams = TObjectStreamMode::Preserve;  // --object-streams
    bool Max = false;                                               // --max
    bool BaselineJpeg = false;                                      // --baseline-jpeg
    bool Recursive = false;      // -r: folders among the inputs are walked for PDF files
    std::string FilesFrom;       // --files-from: a list of inputs, "-" for standard input
    bool NullSeparated = false;  // -0: the list's names end with NUL, not a line break
    bool SkipExisting = false;   // --skip-existing: existing outputs are left alone
    bool AllowSigned = false;    // --allow-signed: optimise signed files, invalidating signatures
    bool KeepMetadata = false;   // --keep-metadata: keep every file's catalogue metadata
    bool Decrypt = false;        // --decrypt: write encrypted inputs without encryption
    std::string Password;        // of encrypted inputs, "" for the empty user password
    bool AskPassword = false;    // the terminal is asked for the password of inputs that need one
    bool Repair = false;         // --repair: rebuild a damaged file's table of objects
    bool KeepFonts = false;      // --keep-fonts: --max leaves font programs as they are
    TImageMode Images = TImageMode::Lossless;  // --images: the lossy image preset
    int ImagePpi = 0;                          // --image-ppi: the preset's target resolution
    int JpegQuality = 0;                       // --jpeg-quality: the preset's JPEG quality
    // --linearize / --no-linearize; by default --max keeps a linearized input linearized
    TLinearizeMode Linearize = TLinearizeMode::Preserve;
    bool LinearizeBoth = false;  // --linearize and --no-linearize both given
};

// Adds the subcommand to `app`; once it has run, `exitStatus` holds its result.
void AddOptimiseCommand(CLI::App& app, int& exitStatus);

// Optimises every input; reports go to `out`, messages, the progress bar (only when `err` is a
// terminal) and the summary of a batch to `err`. With "-o -" the optimised PDF goes to `out`
// and the report to `err`. Returns 0 when every file was optimised, 1 when any failed or
// was refused, 2 for options that do not fit together, 128 + the signal's number when a signal
// cancelled it (CancelSignals.h).
int RunOptimise(const OptimiseOptions& options, std::ostream& out, std::ostream& err,
                bool errIsTerminal);

}  // namespace tamsel::cli
