#include "support/PdfBuilder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tamsel::test {

PdfBuilder::PdfBuilder(const std::string& version) {
    data_ = "%PDF-" + version + "\n";
}

PdfBuilder& PdfBuilder::Object(int n, const std::string& body, int generation) {
    int64_t offset = Size();
    data_ += std::to_string(n) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    objectOffsets_[n] = offset;
    return Entry(n, offset, generation, 'n');
}

PdfBuilder& PdfBuilder::Free(int n, int generation) {
    return Entry(n, 0, generation, 'f');
}

PdfBuilder& PdfBuilder::Entry(int n, int64_t offset, int generation, char type) {
    pending_[n] = XRefEntry{offset, generation, type};
    return *this;
}

PdfBuilder& PdfBuilder::Raw(const std::string& bytes) {
    data_ += bytes;
    return *this;
}

PdfBuilder& PdfBuilder::XRef(const std::string& trailerEntries,
                             const std::vector<Subsection>& subsections, const std::string& eol) {
    for (const auto& [n, entry] : pending_) {
        if (entry.type == 'c' || entry.streamType != -1) {
            throw std::logic_error("PdfBuilder::XRef: a classic table cannot list object " +
                                   std::to_string(n) + " (use XRefStream or HybridXRef)");
        }
    }
    if (xrefOffsets_.empty() && !pending_.count(0)) pending_[0] = XRefEntry{0, 65535, 'f'};
    const std::vector<Subsection> runs = subsections.empty() ? RunsOf(pending_) : subsections;
    const int64_t offset = Size();
    std::string text = "xref\n";
    char line[64];
    for (const Subsection& run : runs) {
        text += std::to_string(run.first) + " " + std::to_string(run.count) + "\n";
        for (int n = run.first; n < run.first + run.count; ++n) {
            auto it = pending_.find(n);
            XRefEntry entry = it != pending_.end() ? it->second : XRefEntry{0, 0, 'f'};
            std::snprintf(line, sizeof line, "%010lld %05d %c",
                          static_cast<long long>(entry.offset), entry.generation, entry.type);
            text += line + eol;
        }
        if (run.first + run.count > size_) size_ = run.first + run.count;
    }
    text += "trailer\n<< /Size " + std::to_string(size_) + " " + trailerEntries + PrevEntry();
    text += " >>\nstartxref\n" + std::to_string(offset) + "\n%%EOF\n";
    data_ += text;
    xrefOffsets_.push_back(offset);
    pending_.clear();
    return *this;
}

std::vector<PdfBuilder::Subsection> PdfBuilder::RunsOf(const std::map<int, XRefEntry>& entries) {
    std::vector<Subsection> runs;
    for (const auto& [n, entry] : entries) {
        if (!runs.empty() && runs.back().first + runs.back().count == n) {
            ++runs.back().count;
        } else {
            runs.push_back({n, 1});
        }
    }
    return runs;
}

std::string PdfBuilder::PrevEntry() const {
    return xrefOffsets_.empty() ? "" : " /Prev " + std::to_string(xrefOffsets_.back());
}

PdfBuilder& PdfBuilder::Replace(const std::string& from, const std::string& to, bool last) {
    size_t at = last ? data_.rfind(from) : data_.find(from);
    if (at == std::string::npos) throw std::runtime_error("PdfBuilder::Replace: no '" + from + "'");
    data_.replace(at, from.size(), to);
    return *this;
}

void PdfBuilder::Save(const std::filesystem::path& path) const {
    WriteFile(path, data_);
}

PdfBuilder MinimalDocument(const std::string& version) {
    PdfBuilder b(version);
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .Object(4, "<< /Length 8 >>\nstream\n0 0 m S \nendstream")
        .XRef("/Root 1 0 R");
    return b;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tamsel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tamsel::test
