// Where the inputs of "tamsel-cli optimise" come from and where their outputs go: names on the
// command line, folders walked with -r, and lists read with --files-from.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamsel::cli {

struct OptimiseOptions;

// One input and its output, or the reason it cannot be one (a folder that cannot be read, a
// listed name that would leave the output folder).
struct BatchItem {
    std::string input;
    std::string output;
    std::string error;
};

// Raised for a list that cannot be read; the command treats it as a usage error.
class BatchSourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Why the options cannot make a batch ("" when they can): -o or --output-dir, "-" with -o only
// and once, --force or --skip-existing, some input.
std::string BatchUsageProblem(const OptimiseOptions& options);

// True when "-" stands for standard input or output.
bool UsesStandardStreams(const OptimiseOptions& options);

// True when the file starts with "%PDF-", the header that the reader requires. The extension
// does not count: archives hold PDF files under any name.
bool LooksLikePdf(const std::string& path);

// Every regular file under `folder` that looks like a PDF, in name order; links are not followed,
// so a tree that links to itself ends. Folders that cannot be read come back as items with an
// error.
std::vector<BatchItem> WalkFolder(const std::string& folder, const std::string& outputDir);

// Names separated by `separator` (a line break or NUL); empty names are passed over.
std::vector<std::string> ReadNameList(std::istream& in, char separator);

// All inputs in the order given: positional names (folders walked when `options.Recursive`),
// then the names of --files-from, read from `standardInput` for "-". Outputs: -o as given; under
// --output-dir a positional file keeps its name, a walked file its path below its folder, and a
// listed file its path as listed (a leading "/" dropped, as tar does).
std::vector<BatchItem> CollectBatch(const OptimiseOptions& options, std::istream& standardInput);

}  // namespace tamsel::cli
