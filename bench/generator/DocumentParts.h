// The pieces every generated document shares: deterministic filler, image data, page text,
// the catalogue, the information dictionary, the metadata packet and the page tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Cases.h"
#include "PdfStreamWriter.h"

namespace tamsel::bench {

// xorshift64*: the same sequence on every machine and compiler, so the files are reproducible.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }

  private:
    uint64_t state_;
};

// Uncompressed 8-bit RGB samples: a colour gradient with noise in the low bits, so the data
// is binary and incompressible enough to be realistic yet renders as a recognisable picture.
std::string ImagePixels(int width, int height, uint64_t seed);
// The dictionary entries (without /Length) of such an image.
std::string ImageEntries(int width, int height);

// A content stream fragment of `lines` lines of deterministic text in font /F1 from the top
// of the page.
std::string TextLines(Random& random, int lines, int fontSize);

std::string XmpPacket(std::string_view title);
std::string InfoDictionary(std::string_view title, int revision = 0);
std::string StandardFont(std::string_view baseFont);

// `full` × `scale`, rounded, and at least `least`.
int ScaledCount(int full, double scale, int least);

// What every document has beside its pages: the catalogue, the information dictionary and the
// catalogue's metadata stream. Created first, they are objects 1 to 3.
class DocumentFrame {
  public:
    explicit DocumentFrame(PdfStreamWriter& writer);
    // Writes the three; the catalogue names the page tree, the metadata stream and whatever
    // `catalogEntries` holds.
    void Write(int pagesRoot, std::string_view title, std::string_view catalogEntries = {}) const;
    // "/Root … /Info …" for a trailer.
    std::string TrailerEntries() const;

  private:
    PdfStreamWriter& writer_;
    int catalog_;
    int info_;
    int metadata_;
};

// A balanced tree of /Pages nodes over pageCount pages: one root, and below it leaves of at most
// `fanout` pages when there are more pages than that. Numbers are reserved at construction so
// that pages can name their parent before the nodes are written.
class PageTree {
  public:
    PageTree(PdfStreamWriter& writer, int pageCount, int fanout);
    int Root() const { return root_; }
    int ParentOf(int pageIndex) const;
    // Writes every node; `pageIds` in page order. The root also carries `rootEntries`.
    void Write(const std::vector<int>& pageIds, std::string_view rootEntries) const;

  private:
    PdfStreamWriter& writer_;
    int pageCount_;
    int fanout_;
    int root_;
    std::vector<int> leaves_;
};

// Closes the file and describes it.
CaseSummary CloseDocument(PdfStreamWriter& writer, int pages, int unused);

}  // namespace tamsel::bench
