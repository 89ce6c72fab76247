#include "support/PdfOracle.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

namespace tamsel::test {

QpdfCheckResult QpdfCheck(const std::string& pdf) {
    const ChildResult run = RunChild({"qpdf", "--check", pdf});
    return {run.exitCode, run.output + run.errors};
}

int QpdfPageCount(const std::string& pdf) {
    const ChildResult run = RunChild({"qpdf", "--show-npages", pdf});
    if (run.exitCode != 0 && run.exitCode != 3) return -1;
    try {
        return std::stoi(run.output);
    } catch (const std::exception&) {
        return -1;
    }
}

QpdfObjects QpdfObjectCounts(const std::string& pdf) {
    const ChildResult run = RunChild({"qpdf", "--show-xref", pdf});
    QpdfObjects counts;
    std::istringstream lines(run.output);
    static const std::regex inFile(R"(^\d+/\d+: uncompressed; )");
    static const std::regex inStream(R"(^\d+/\d+: compressed; )");
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, inFile)) ++counts.inFile;
        if (std::regex_search(line, inStream)) ++counts.inObjectStreams;
    }
    return counts;
}

std::string QpdfTrailerValue(const std::string& pdf, const std::string& key) {
    const ChildResult run = RunChild({"qpdf", "--show-object=trailer", pdf});
    const size_t at = run.output.find(key + " ");
    if (at == std::string::npos) return "";
    // qpdf prints one value after the key: an array, a reference or a single token.
    const size_t start = at + key.size() + 1;
    if (run.output[start] == '[')
        return run.output.substr(start, run.output.find(']', start) - start + 1);
    const size_t end = std::min(run.output.find(" /", start), run.output.find(" >>", start));
    return run.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string QpdfObject(const std::string& pdf, int n) {
    return RunChild({"qpdf", "--show-object=" + std::to_string(n), pdf}).output;
}

std::string QpdfExpanded(const std::string& pdf) {
    return RunChild({"qpdf", "--qdf", "--object-streams=disable", pdf, "-"}).output;
}

std::vector<std::string> RenderPages(const TempDir& dir, const std::string& pdf,
                                     const std::string& prefix) {
    if (!RunChild({"pdftoppm", "-r", "40", pdf, dir.File(prefix)}).Exited(0)) return {};
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix + "-", 0) == 0 && entry.path().extension() == ".ppm") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> pages;
    pages.reserve(files.size());
    for (const auto& file : files) pages.push_back(ReadFile(file));
    return pages;
}

std::vector<std::string> DecryptedPages(const TempDir& dir, const std::string& pdf,
                                        const std::string& prefix) {
    const std::string clear = dir.File(prefix + "-clear.pdf");
    RunChild({"qpdf", "--decrypt", pdf, clear});
    return RenderPages(dir, clear, prefix);
}

}  // namespace tamsel::test
