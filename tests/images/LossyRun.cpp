/*
 * Runs the optimiser on a file with the lossy settings of a mode, catching any exception into the
 * run's error text so tests assert on it rather than crash. OptimiseLossy first saves a built
 * document into the temporary folder. LowestPageSsim renders input and output in grey with
 * pdftoppm and returns the worst page's SSIM, or -1 when rendering fails or the page counts
 * differ.
 */
#include "LossyRun.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>

#include "analysis/PDFAnalyst.h"
#include "images/Ssim.h"
#include "support/ChildProcess.h"

namespace tamsel::test {

LossyRun OptimiseFileLossy(const std::string& input, const std::string& output, TImageMode mode,
                           bool strongest) {
    LossyRun run;
    run.output = output;
    try {
        TPDFAnalyst analyst;
        analyst.LoadFromFile(input);
        // The cancel flag is never set and progress is ignored, so the run goes to its end.
        std::atomic<bool> cancel{false};
        TTamsel tamsel;
        tamsel.MaxCompression = strongest;
        tamsel.Images = LossySettingsOf(mode);
        tamsel.Execute(
            &analyst, output, &cancel, [](int32_t, int32_t, int32_t, bool) {}, nullptr, run.result);
    } catch (const std::exception& error) {
        run.error = error.what();
    }
    return run;
}

LossyRun OptimiseLossy(const TempDir& dir, const PdfBuilder& input, TImageMode mode,
                       bool strongest) {
    // The fixed names in.pdf and out.pdf mean a second call in the same folder overwrites the
    // first.
    input.Save(dir.File("in.pdf"));
    return OptimiseFileLossy(dir.File("in.pdf"), dir.File("out.pdf"), mode, strongest);
}

namespace {

// The pages as grey samples (PGM files of pdftoppm -gray), in page order.
std::vector<TPixels> GreyPages(const TempDir& dir, const std::string& pdf,
                               const std::string& prefix, int dpi) {
    if (!RunChild({"pdftoppm", "-gray", "-r", std::to_string(dpi), pdf, dir.File(prefix)})
             .Exited(0)) {
        return {};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        // The prefix keeps the "before" and "after" pages, written into the same folder, apart.
        if (name.rfind(prefix + "-", 0) == 0 && entry.path().extension() == ".pgm") {
            files.push_back(entry.path());
        }
    }
    // Page order rests on the files' names sorting into page order.
    std::sort(files.begin(), files.end());
    std::vector<TPixels> pages;
    for (const auto& file : files) {
        const std::string bytes = ReadFile(file);
        std::istringstream header(bytes);
        std::string magic;
        int width = 0, height = 0, maximum = 0;
        header >> magic >> width >> height >> maximum;
        // One whitespace byte separates the maximum value from the samples.
        const auto start = static_cast<size_t>(header.tellg()) + 1;
        TPixels page{width, height, 1, {}};
        // A file that is not 8-bit binary grey, or is too short, discards every page.
        if (magic != "P5" || maximum != 255 || bytes.size() < start + page.Size()) return {};
        page.Samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                            bytes.begin() + static_cast<std::ptrdiff_t>(start + page.Size()));
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace

double LowestPageSsim(const TempDir& dir, const std::string& input, const std::string& output,
                      int dpi) {
    const auto before = GreyPages(dir, input, "before", dpi);
    const auto after = GreyPages(dir, output, "after", dpi);
    // -1 lies below any threshold the tests expect, so a failed render fails them.
    if (before.empty() || before.size() != after.size()) return -1;
    double lowest = 1;
    for (size_t i = 0; i < before.size(); ++i) lowest = std::min(lowest, Ssim(before[i], after[i]));
    return lowest;
}

}  // namespace tamsel::test
