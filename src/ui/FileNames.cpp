/*
 * Takes file names apart at the last "/" and the last ".", builds the save dialog's proposed name
 * from the input's extension, and compares texts without regard to ASCII case. ExtractFileExt and
 * ExtractFileName both start from the name part that NamePart cuts out.
 */
#include "ui/FileNames.h"

#include <algorithm>

namespace tamsel {

namespace {
// Only "/" separates folders; a name without one is its own name part.
std::string_view NamePart(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
}
}  // namespace

std::string ExtractFileExt(std::string_view fileName) {
    const std::string_view name = NamePart(fileName);
    // Searching the name part, not the whole path, keeps a dot in a folder name out: "a.b/c" has
    // no extension.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ExtractFileName(std::string_view fileName) {
    return std::string(NamePart(fileName));
}

std::string ProposedOutputName(std::string_view input) {
    const std::string extension = ExtractFileExt(input);
    // The stem keeps the folder: "a/report.pdf" loses its 4-character ".pdf" to give "a/report";
    // with no extension the suffix simply goes at the end.
    const std::string_view stem = input.substr(0, input.size() - extension.size());
    return std::string(stem) + "-optimised" + extension;
}

bool SameText(std::string_view a, std::string_view b) {
    // Only ASCII A to Z fold; other bytes must match exactly, and texts of different length are
    // never equal.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace tamsel
