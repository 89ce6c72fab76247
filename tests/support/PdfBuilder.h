// Builds PDF files for tests: objects, cross-reference sections chained by /Prev with any
// subsections, and trailers, all with correct offsets. Any byte can be changed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tamsel::test {

class PdfBuilder {
  public:
    struct XRefEntry {
        int64_t offset = 0;
        int generation = 0;
        char type = 'n';
    };
    // A subsection as written: first number and count. Numbers without a pending entry are
    // written as free entries with offset 0.
    struct Subsection {
        int first;
        int count;
    };

    // Starts the file with "%PDF-<version>\n".
    explicit PdfBuilder(const std::string& version = "1.4");

    // Appends "<n> <gen> obj\n<body>\nendobj\n" and lists it in the pending section.
    PdfBuilder& Object(int n, const std::string& body, int generation = 0);
    // Lists n as free in the pending section.
    PdfBuilder& Free(int n, int generation = 1);
    // Lists an arbitrary entry in the pending section.
    PdfBuilder& Entry(int n, int64_t offset, int generation = 0, char type = 'n');
    // Appends bytes as they are.
    PdfBuilder& Raw(const std::string& bytes);

    // Writes a cross-reference section for the pending entries (object 0 is added as the head
    // of the free list in the first section), its trailer with /Size, the given entries and
    // /Prev to the previous section, then startxref and %%EOF. Subsections are the runs of
    // consecutive numbers unless given. `eol` ends each 20-byte entry (" \n", "\r\n", " \r")
    // or is "\n" for 19-byte entries.
    PdfBuilder& XRef(const std::string& trailerEntries,
                     const std::vector<Subsection>& subsections = {},
                     const std::string& eol = " \n");

    const std::string& Data() const { return data_; }
    std::string& MutableData() { return data_; }
    int64_t Size() const { return static_cast<int64_t>(data_.size()); }
    // Offset at which object n was last written.
    int64_t OffsetOf(int n) const { return objectOffsets_.at(n); }
    // Offsets of the sections written so far, oldest first.
    const std::vector<int64_t>& XRefOffsets() const { return xrefOffsets_; }
    // Replaces the first occurrence of `from` (searching from the end when `last`).
    PdfBuilder& Replace(const std::string& from, const std::string& to, bool last = false);

    void Save(const std::filesystem::path& path) const;

  private:
    std::string data_;
    std::map<int, XRefEntry> pending_;
    std::map<int, int64_t> objectOffsets_;
    std::vector<int64_t> xrefOffsets_;
    int size_ = 0;
};

// A one-page document: 1 catalogue, 2 page tree, 3 page, 4 contents; trailer /Root 1 0 R.
PdfBuilder MinimalDocument(const std::string& version = "1.4");

// A fresh folder, removed with everything in it at the end of its scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tamsel::test
