#include "DocumentParts.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Text.h"

namespace tamsel::bench {

std::string ImagePixels(int width, int height, uint64_t seed) {
    Random random(seed);
    std::string pixels(static_cast<size_t>(width) * height * 3, '\0');
    char* out = pixels.data();
    const int hue = static_cast<int>(seed % 7) * 36;
    for (int y = 0; y < height; ++y) {
        const int green = y * 255 / std::max(1, height - 1);
        for (int x = 0; x < width; x += 2) {
            // One random word gives the noise of two pixels.
            const uint64_t noise = random.Next();
            const int red = x * 255 / std::max(1, width - 1);
            for (int pixel = 0; pixel < 2 && x + pixel < width; ++pixel) {
                const uint64_t bits = noise >> (pixel * 24);
                *out++ = static_cast<char>((red & 0xE0) | (bits & 0x1F));
                *out++ = static_cast<char>((green & 0xE0) | ((bits >> 8) & 0x1F));
                *out++ = static_cast<char>(((hue + x / 4) & 0xE0) | ((bits >> 16) & 0x1F));
            }
        }
    }
    return pixels;
}

std::string ImageEntries(int width, int height) {
    return Concat("/Type /XObject /Subtype /Image /Width ", width, " /Height ", height,
                  " /ColorSpace /DeviceRGB /BitsPerComponent 8");
}

std::string TextLines(Random& random, int lines, int fontSize) {
    static constexpr std::array<std::string_view, 32> kWords = {
        "structure", "object",   "table",   "stream",   "page",     "offset", "number",  "trailer",
        "section",   "update",   "catalog", "resource", "font",     "image",  "content", "reader",
        "writer",    "smaller",  "faster",  "document", "metadata", "chain",  "entry",   "free",
        "optimise",  "renumber", "copy",    "byte",     "token",    "length", "marker",  "tree"};
    std::string text;
    Append(text, "BT /F1 ", fontSize, " Tf ", fontSize + 2, " TL 72 ", 756 - fontSize, " Td\n");
    for (int line = 0; line < lines; ++line) {
        text += '(';
        const int words = 8 + random.Below(5);
        for (int word = 0; word < words; ++word) {
            if (word > 0) text += ' ';
            text += kWords[random.Below(kWords.size())];
        }
        text += ") '\n";
    }
    text += "ET\n";
    return text;
}

std::string XmpPacket(std::string_view title) {
    std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    Append(packet, "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">", title,
           "</rdf:li></rdf:Alt></dc:title>\n",
           "   <dc:creator><rdf:Seq><rdf:li>Benchmark</rdf:li></rdf:Seq></dc:creator>\n",
           "   <xmp:CreateDate>2024-01-01T00:00:00Z</xmp:CreateDate>\n",
           "   <xmp:CreatorTool>tamsel benchmark generator</xmp:CreatorTool>\n",
           "   <pdf:Producer>tamsel benchmark generator</pdf:Producer>\n",
           "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n");
    // The padding that XMP writers leave for in-place edits: a large part of a real packet.
    for (int line = 0; line < 20; ++line) packet += std::string(99, ' ') + '\n';
    packet += "<?xpacket end=\"w\"?>";
    return packet;
}

std::string InfoDictionary(std::string_view title, int revision) {
    std::string info = Concat("<< /Title (", title,
                              ") /Author (Benchmark) /Creator (tamsel benchmark generator)"
                              " /Producer (tamsel benchmark generator)"
                              " /CreationDate (D:20240101000000Z)");
    if (revision > 0)
        Append(info, " /ModDate (D:202401", revision < 10 ? "0" : "", revision, "120000Z)");
    info += " >>";
    return info;
}

std::string StandardFont(std::string_view baseFont) {
    return Concat("<< /Type /Font /Subtype /Type1 /BaseFont /", baseFont,
                  " /Encoding /WinAnsiEncoding >>");
}

int ScaledCount(int full, double scale, int least) {
    return std::max(least, static_cast<int>(std::lround(full * scale)));
}

DocumentFrame::DocumentFrame(PdfStreamWriter& writer)
    : writer_(writer),
      catalog_(writer.Reserve()),
      info_(writer.Reserve()),
      metadata_(writer.Reserve()) {}

void DocumentFrame::Write(int pagesRoot, std::string_view title,
                          std::string_view catalogEntries) const {
    std::string catalog =
        Concat("<< /Type /Catalog /Pages ", Ref(pagesRoot), " /Metadata ", Ref(metadata_));
    if (!catalogEntries.empty()) Append(catalog, ' ', catalogEntries);
    writer_.Object(catalog_, catalog + " >>");
    writer_.Object(info_, InfoDictionary(Concat(title, " benchmark")));
    writer_.StreamObject(metadata_, "/Type /Metadata /Subtype /XML", XmpPacket(title));
}

std::string DocumentFrame::TrailerEntries() const {
    return Concat("/Root ", Ref(catalog_), " /Info ", Ref(info_));
}

PageTree::PageTree(PdfStreamWriter& writer, int pageCount, int fanout)
    : writer_(writer), pageCount_(pageCount), fanout_(fanout), root_(writer.Reserve()) {
    if (pageCount_ > fanout_)
        for (int first = 0; first < pageCount_; first += fanout_)
            leaves_.push_back(writer_.Reserve());
}

int PageTree::ParentOf(int pageIndex) const {
    return leaves_.empty() ? root_ : leaves_[pageIndex / fanout_];
}

void PageTree::Write(const std::vector<int>& pageIds, std::string_view rootEntries) const {
    auto kids = [&](int first, int last) {
        std::string list = "[";
        for (int index = first; index < last; ++index)
            Append(list, index > first ? " " : "", Ref(pageIds[index]));
        return list + "]";
    };
    std::string root = Concat("<< /Type /Pages /MediaBox [0 0 612 792] ", rootEntries);
    if (leaves_.empty()) {
        Append(root, " /Kids ", kids(0, pageCount_), " /Count ", pageCount_, " >>");
        writer_.Object(root_, root);
        return;
    }
    std::string leafList = "[";
    for (size_t leaf = 0; leaf < leaves_.size(); ++leaf)
        Append(leafList, leaf > 0 ? " " : "", Ref(leaves_[leaf]));
    Append(root, " /Kids ", leafList, "] /Count ", pageCount_, " >>");
    writer_.Object(root_, root);
    for (size_t leaf = 0; leaf < leaves_.size(); ++leaf) {
        const int first = static_cast<int>(leaf) * fanout_;
        const int last = std::min(pageCount_, first + fanout_);
        writer_.Object(leaves_[leaf], Concat("<< /Type /Pages /Parent ", Ref(root_), " /Kids ",
                                             kids(first, last), " /Count ", last - first, " >>"));
    }
}

CaseSummary CloseDocument(PdfStreamWriter& writer, int pages, int unused) {
    writer.Close();
    return {.bytes = writer.Offset(),
            .size = writer.Size(),
            .pages = pages,
            .sections = writer.Sections(),
            .unused = unused,
            .objectStreams = writer.ObjectStreams()};
}

}  // namespace tamsel::bench
