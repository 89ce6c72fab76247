// Writes a PDF file front to back without holding it in memory: objects, stream objects,
// comments, and cross-reference sections with their trailers, chained by /Prev. Offsets are
// recorded as bytes go out, so every table it writes is exact. In the object-stream layout of
// PDF 1.5 the objects that are not streams go into deflated object streams of up to 100 objects
// each, and a section is a deflated cross-reference stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::bench {

// How a file lists its objects: in cross-reference tables, or in object streams and
// cross-reference streams.
enum class Layout { Classic, ObjectStreams };

class PdfStreamWriter {
  public:
    // Creates (or truncates) the file and writes the header line of `version` followed by a
    // comment of four high bytes, as writers do to mark the file binary.
    PdfStreamWriter(const std::filesystem::path& path, std::string_view version,
                    Layout layout = Layout::Classic);

    // A fresh object number, one above the highest handed out so far.
    int Reserve() { return ++highestNumber_; }
    // Object numbers handed out so far + 1: the /Size a trailer must give.
    int Size() const { return highestNumber_ + 1; }
    int64_t Offset() const { return offset_; }
    int Sections() const { return static_cast<int>(sectionOffsets_.size()); }
    int ObjectStreams() const { return objectStreams_; }

    // "<n> 0 obj\n<body>\nendobj\n", listed in the pending cross-reference section; in the
    // object-stream layout the body joins the object stream being filled instead.
    void Object(int number, std::string_view body);
    // A stream object: "<< /Length L <dictionaryEntries> >>", the keyword stream, the data,
    // endstream. When `lengthObject` is not 0, /Length refers to that object instead, which is
    // then written right after the stream with the length as its body.
    void StreamObject(int number, std::string_view dictionaryEntries, std::string_view data,
                      int lengthObject = 0);
    // "% <text>\n" between objects.
    void Comment(std::string_view text);
    // Lists `number` as free with `generation` in the pending section and makes it the head of
    // the free list (object 0 points to it, it points to the previous head).
    void Free(int number, int generation);

    // Writes the pending entries as one cross-reference section (each run of consecutive numbers
    // a subsection; object 0 in the first section and whenever the free list changed), then
    // "trailer << /Size ... <trailerEntries> /Prev ... >>", startxref and %%EOF. `eol` ends each
    // 20-byte entry: " \n" or "\r\n".
    void XRefSection(std::string_view trailerEntries, std::string_view eol = " \n");
    // Writes the object stream being filled, then the pending entries and its own as one
    // cross-reference stream (fields of the widths the largest values need, rows through the
    // PNG Up predictor, deflated) whose dictionary holds /Size, /Prev and `trailerEntries`,
    // then startxref and %%EOF.
    void XRefStream(std::string_view trailerEntries);
    // XRefSection or XRefStream, as the layout asks.
    void EndSection(std::string_view trailerEntries);

    // Flushes and closes; throws when any write failed.
    void Close();

  private:
    // 'n': at an offset; 'f': free, with the next free number; 'c': in object stream
    // `offsetOrNext` at index `generation`.
    struct Entry {
        int64_t offsetOrNext;
        int generation;
        char type;
    };
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    void Write(std::string_view bytes);
    void AddToObjectStream(int number, std::string_view body);
    void FlushObjectStream();

    std::filesystem::path path_;
    // Declared before the file so that it outlives the stdio buffer that points into it.
    std::vector<char> buffer_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    int64_t offset_ = 0;
    int highestNumber_ = 0;
    int freeHead_ = 0;
    std::map<int, Entry> pending_;
    std::vector<int64_t> sectionOffsets_;

    Layout layout_;
    // The object stream being filled: its number, "number offset" pairs, the bodies.
    int openStream_ = 0;
    int openStreamCount_ = 0;
    std::string openStreamIndex_;
    std::string openStreamBodies_;
    int objectStreams_ = 0;
};

}  // namespace tamsel::bench
