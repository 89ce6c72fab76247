#include "support/PdfOracle.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/ShellCommand.h"

namespace tamsel::test {

namespace {

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

}  // namespace

std::string MissingPrograms(std::initializer_list<const char*> programs) {
    std::string missing;
    for (const char* program : programs) {
        const std::string command = "command -v " + std::string(program) + " >/dev/null 2>&1";
        if (RunShellCommand(command).exitCode != 0)
            missing += (missing.empty() ? "" : " ") + std::string(program);
    }
    return missing;
}

QpdfCheckResult QpdfCheck(const std::string& pdf) {
    const CommandResult run = RunShellCommand("qpdf --check " + Quoted(pdf) + " 2>&1");
    return {run.exitCode, run.output};
}

int QpdfPageCount(const std::string& pdf) {
    const CommandResult run = RunShellCommand("qpdf --show-npages " + Quoted(pdf) + " 2>/dev/null");
    if (run.exitCode != 0 && run.exitCode != 3) return -1;
    try {
        return std::stoi(run.output);
    } catch (const std::exception&) {
        return -1;
    }
}

QpdfObjects QpdfObjectCounts(const std::string& pdf) {
    const CommandResult run = RunShellCommand("qpdf --show-xref " + Quoted(pdf) + " 2>/dev/null");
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
    const CommandResult run =
        RunShellCommand("qpdf --show-object=trailer " + Quoted(pdf) + " 2>/dev/null");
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
    const std::string command =
        "qpdf --show-object=" + std::to_string(n) + " " + Quoted(pdf) + " 2>/dev/null";
    return RunShellCommand(command).output;
}

std::string QpdfExpanded(const std::string& pdf) {
    return RunShellCommand("qpdf --qdf --object-streams=disable " + Quoted(pdf) + " - 2>/dev/null")
        .output;
}

std::vector<std::string> RenderPages(const TempDir& dir, const std::string& pdf,
                                     const std::string& prefix) {
    const std::string command =
        "pdftoppm -r 40 " + Quoted(pdf) + " " + Quoted(dir.File(prefix)) + " >/dev/null 2>&1";
    if (RunShellCommand(command).exitCode != 0) return {};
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

}  // namespace tamsel::test
