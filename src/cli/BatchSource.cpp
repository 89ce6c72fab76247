/*
 * Turns the optimise options into BatchItems, each an input paired with an output path. Positional
 * names are taken first, with folders walked when recursion is on, followed by names read from a
 * --files-from list. A problem with one input is stored in that item's error field, so the rest of
 * the batch can still be collected. Only a list file that cannot be opened throws. CollectBatch
 * does not check option combinations itself; that is left to BatchUsageProblem.
 */
#include "cli/BatchSource.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string_view>

#include "cli/OptimiseCommand.h"
#include "cli/Translate.h"

namespace fs = std::filesystem;

namespace tamsel::cli {

namespace {

// A listed name below the output folder: relative, without "..", so that no list can make the
// batch write outside it.
std::string ListedOutput(const std::string& outputDir, const std::string& name,
                         std::string& error) {
    // relative_path drops any root, so "/data/a.pdf" becomes "data/a.pdf". lexically_normal
    // resolves inner steps, so "a/../b.pdf" becomes "b.pdf". Any ".." that survives, as in
    // "../x.pdf", would climb above the output folder.
    const fs::path relative = fs::path(name).relative_path().lexically_normal();
    const bool leaves = std::any_of(relative.begin(), relative.end(),
                                    [](const fs::path& part) { return part == ".."; });
    // A name with nothing left, such as "/" (empty) or "a/.." (normalised to "."), names no file
    // under the folder.
    if (leaves || relative.empty() || relative == ".") {
        error = Tr("{1} has no place under {2}", {name, outputDir});
        return {};
    }
    return (fs::path(outputDir) / relative).string();
}

std::vector<BatchItem> ListedItems(const OptimiseOptions& options, std::istream& standardInput) {
    // With -0 the list is NUL-separated, so names may contain line breaks. Otherwise one name per
    // line, and a CR before the LF stays in the name.
    const char separator = options.NullSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    if (options.FilesFrom == "-") {
        names = ReadNameList(standardInput, separator);
    } else {
        // Binary mode, so no newline translation changes the bytes of a name.
        std::ifstream list(options.FilesFrom, std::ios::binary);
        if (!list) throw BatchSourceError(Tr("cannot read the list {1}", {options.FilesFrom}));
        names = ReadNameList(list, separator);
    }
    std::vector<BatchItem> items;
    for (std::string& name : names) {
        BatchItem item{.input = std::move(name), .output = {}, .error = {}};
        // Under -o every output is replaced later by CollectBatch, so the check against the output
        // folder is made only for --output-dir.
        if (options.Output.empty()) {
            item.output = ListedOutput(options.OutputDir, item.input, item.error);
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

// The checks run in order and the first one that fails is returned. Giving both -o and
// --output-dir, or neither, fails the first test.
std::string BatchUsageProblem(const OptimiseOptions& options) {
    if (options.Output.empty() == options.OutputDir.empty()) {
        return Tr("give either -o OUTPUT or --output-dir DIR");
    }
    if (options.Inputs.empty() && options.FilesFrom.empty()) {
        return Tr("no input; name PDF files, folders with -r, or a list with --files-from");
    }
    const auto dashes = std::count(options.Inputs.begin(), options.Inputs.end(), "-");
    if (dashes > 1 || (dashes == 1 && options.FilesFrom == "-")) {
        return Tr("standard input can be read only once");
    }
    // Standard input has no path of its own to place under --output-dir.
    if (dashes == 1 && options.Output.empty()) return Tr("- (standard input) needs -o OUTPUT");
    if (options.Force && options.SkipExisting) return Tr("give either --force or --skip-existing");
    if (options.NullSeparated && options.FilesFrom.empty()) return Tr("-0 needs --files-from");
    if (options.LinearizeBoth) return Tr("give either --linearize or --no-linearize");
    // A nonzero ppi or JPEG quality counts as given, and lossless images would ignore it.
    if ((options.ImagePpi != 0 || options.JpegQuality != 0) &&
        options.Images == TImageMode::Lossless) {
        return Tr("--image-ppi and --jpeg-quality need --images print, ebook or screen");
    }
    return {};
}

bool UsesStandardStreams(const OptimiseOptions& options) {
    return options.Output == "-" ||
           std::find(options.Inputs.begin(), options.Inputs.end(), "-") != options.Inputs.end();
}

bool LooksLikePdf(const std::string& path) {
    constexpr std::string_view kHeader = "%PDF-";
    std::ifstream file(path, std::ios::binary);
    std::array<char, kHeader.size()> head{};
    // A missing or unreadable file reads nothing, and a file shorter than five bytes reads fewer.
    // In both cases gcount is below five, so the comparison is false.
    file.read(head.data(), head.size());
    return std::string_view(head.data(), static_cast<size_t>(file.gcount())) == kHeader;
}

std::vector<BatchItem> WalkFolder(const std::string& folder, const std::string& outputDir) {
    std::vector<BatchItem> items;
    // An explicit stack walks the tree depth first, without recursion.
    std::vector<fs::path> pending{fs::path(folder)};
    while (!pending.empty()) {
        const fs::path current = pending.back();
        pending.pop_back();
        std::error_code error;
        // A failed increment ends this folder's loop. Items already found in the folder are kept.
        for (fs::directory_iterator entries(current, error), end; !error && entries != end;
             entries.increment(error)) {
            const fs::directory_entry& entry = *entries;
            std::error_code typeError;
            // directory_entry::is_symlink tests the link itself, so links to files and to folders
            // are both skipped. If a type query fails, its test yields false and the entry is
            // passed over.
            if (entry.is_symlink(typeError)) continue;
            if (entry.is_directory(typeError)) {
                pending.push_back(entry.path());
            } else if (entry.is_regular_file(typeError) && LooksLikePdf(entry.path().string())) {
                // The output mirrors the file's path below the walked folder: folder/x/a.pdf goes
                // to outputDir/x/a.pdf.
                const fs::path relative = entry.path().lexically_relative(folder);
                items.push_back({.input = entry.path().string(),
                                 .output = (fs::path(outputDir) / relative).string(),
                                 .error = {}});
            }
        }
        // The rest of the tree is still walked; the batch fails on this folder alone.
        if (error) {
            items.push_back({.input = current.string(),
                             .output = {},
                             .error = Tr("cannot read the folder: {1}", {Cause(error.value())})});
        }
    }
    // Sorting makes the order independent of the order in which the file system lists entries.
    // Error items sort among the files by their folder path.
    std::sort(items.begin(), items.end(),
              [](const BatchItem& a, const BatchItem& b) { return a.input < b.input; });
    return items;
}

std::vector<std::string> ReadNameList(std::istream& in, char separator) {
    std::vector<std::string> names;
    // A last name with no separator after it is still read. Empty names, such as blank lines, are
    // dropped.
    for (std::string name; std::getline(in, name, separator);) {
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<BatchItem> CollectBatch(const OptimiseOptions& options, std::istream& standardInput) {
    std::vector<BatchItem> items;
    for (const std::string& input : options.Inputs) {
        std::error_code error;
        // is_directory with an error code returns false instead of throwing for a missing path, so
        // that path is listed as a file. Without -r, a folder is likewise listed as a file.
        if (options.Recursive && fs::is_directory(input, error)) {
            std::vector<BatchItem> walked = WalkFolder(input, options.OutputDir);
            items.insert(items.end(), walked.begin(), walked.end());
            continue;
        }
        // Only the file name is kept, so "in/a.pdf" under --output-dir "out" goes to "out/a.pdf".
        items.push_back(
            {.input = input,
             .output = (fs::path(options.OutputDir) / fs::path(input).filename()).string(),
             .error = {}});
    }
    if (!options.FilesFrom.empty()) {
        std::vector<BatchItem> listed = ListedItems(options, standardInput);
        items.insert(items.end(), listed.begin(), listed.end());
    }
    // -o names the one output whatever the input's source; more inputs are refused by the command.
    if (!options.Output.empty()) {
        // The error of each item survives the replacement.
        for (BatchItem& item : items)
            item = {.input = item.input, .output = options.Output, .error = item.error};
    }
    return items;
}

}  // namespace tamsel::cli
