// Builds PDF files for tests: objects, object streams, cross-reference sections (classic
// tables, cross-reference streams, or both in a hybrid section) chained by /Prev with any
// subsections, and trailers, all with correct offsets. Any byte can be changed afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tamsel::test {

class PdfBuilder {
  public:
    // type 'n' in use at `offset`, 'f' free, 'c' compressed: object `offset` is the object
    // stream and `generation` the index in it. A cross-reference stream writes `streamType`
    // as the type field when it is set, whatever `type` says.
    struct XRefEntry {
        int64_t offset = 0;
        int generation = 0;
        char type = 'n';
        int streamType = -1;
    };
    // A subsection as written: first number and count. Numbers without a pending entry are
    // written as free entries with offset 0.
    struct Subsection {
        int first;
        int count;
    };

    // How a cross-reference stream is written. Widths are 0-8 bytes; a first width 0 leaves the
    // type field out (readers then take every entry as in use). `index` empty: the runs of listed
    // numbers, and no /Index when that is one run from 0. Flate or unfiltered data, PNG rows
    // (/Predictor 12 for Up, 15 for mixed) or none.
    enum class Predictor { None, PngUp, PngMixed };
    struct StreamLayout {
        std::array<int, 3> widths{1, 4, 2};
        std::vector<Subsection> index;
        bool flate = true;
        Predictor predictor = Predictor::None;
    };

    // Starts the file with "%PDF-<version>\n".
    explicit PdfBuilder(const std::string& version = "1.4");

    // Appends "<n> <gen> obj\n<body>\nendobj\n" and lists it in the pending section.
    PdfBuilder& Object(int n, const std::string& body, int generation = 0);
    // Lists n as free in the pending section.
    PdfBuilder& Free(int n, int generation = 1);
    // Lists an arbitrary entry in the pending section.
    PdfBuilder& Entry(int n, int64_t offset, int generation = 0, char type = 'n');
    // Lists n in the pending section as the object at `index` in object stream `container`.
    PdfBuilder& CompressedEntry(int n, int container, int index);
    // Lists n in the pending section with a cross-reference stream's fields as they are.
    PdfBuilder& StreamEntry(int n, int type, int64_t field2, int field3 = 0);
    // Appends bytes as they are.
    PdfBuilder& Raw(const std::string& bytes);

    // Appends stream object n: "<< <entries> /Length … >>" and `data`, deflated first (and
    // /Filter /FlateDecode added) when `flate`.
    PdfBuilder& Stream(int n, const std::string& dictionaryEntries, const std::string& data,
                       bool flate = false);
    // Queues object n for the next object stream.
    PdfBuilder& Compressed(int n, const std::string& body);
    // Writes the queued objects as object stream n (/Type /ObjStm /N /First and the given
    // entries, such as /Extends) and lists each of them as compressed in it.
    PdfBuilder& ObjectStream(int n, const std::string& dictionaryEntries = "", bool flate = true);

    // Writes a cross-reference section for the pending entries (object 0 is added as the head
    // of the free list in the first section), its trailer with /Size, the given entries and
    // /Prev to the previous section, then startxref and %%EOF. Subsections are the runs of
    // consecutive numbers unless given. `eol` ends each 20-byte entry (" \n", "\r\n", " \r")
    // or is "\n" for 19-byte entries.
    PdfBuilder& XRef(const std::string& trailerEntries,
                     const std::vector<Subsection>& subsections = {},
                     const std::string& eol = " \n");

    // Writes the pending entries (object n itself, the stream, among them) as cross-reference
    // stream n, with /Size, `dictionaryEntries` (/Root, /ID, or anything a test needs) and
    // /Prev to the previous section, then startxref and %%EOF.
    PdfBuilder& XRefStream(int n, const std::string& dictionaryEntries, const StreamLayout& layout);
    PdfBuilder& XRefStream(int n, const std::string& dictionaryEntries);
    // A hybrid section: cross-reference stream n holds the compressed entries and those given
    // by HybridStreamEntry; then a classic table holds the rest, stream n among them, with the
    // compressed numbers as free entries (or not at all unless `compressedListedFree`), and a
    // trailer with `trailerEntries`, /XRefStm and /Prev.
    PdfBuilder& HybridXRef(int n, const std::string& trailerEntries, const StreamLayout& layout,
                           bool compressedListedFree = true);
    PdfBuilder& HybridXRef(int n, const std::string& trailerEntries);
    // An entry for the next hybrid section's stream alone, beside any the table has for n.
    PdfBuilder& HybridStreamEntry(int n, const XRefEntry& entry);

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
    // "n 0 obj\n<< /Type /XRef … >>\nstream…endobj\n" for `entries`; lists nothing.
    void AppendXRefStream(int n, const std::map<int, XRefEntry>& entries,
                          const std::string& dictionaryEntries, const StreamLayout& layout);
    // " /Prev <offset of the last section>", or nothing before the first.
    std::string PrevEntry() const;
    // The runs of consecutive numbers among the entries.
    static std::vector<Subsection> RunsOf(const std::map<int, XRefEntry>& entries);

    std::string data_;
    std::map<int, XRefEntry> pending_;
    std::map<int, XRefEntry> hybridStream_;
    std::vector<std::pair<int, std::string>> queued_;  // objects for the next object stream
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
