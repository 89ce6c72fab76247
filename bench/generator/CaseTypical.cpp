#include <array>

#include "Cases.h"
#include "DocumentParts.h"
#include "Text.h"

namespace tamsel::bench {

namespace {
constexpr int kPageCount = 30;
constexpr int kImageCount = 10;
constexpr int kImageSide = 160;  // 76,800 bytes per image
constexpr int kLinksPerPage = 3;
constexpr std::array<std::string_view, 4> kFonts = {"Helvetica", "Helvetica-Bold", "Times-Roman",
                                                    "Courier"};
}  // namespace

// A report-like document: text pages with a picture each, a few links per page, a bookmark
// per page, and the leftovers an editing application leaves behind. Its size does not scale:
// it is the everyday file.
CaseSummary WriteTypical(const std::filesystem::path& path, double /*scale*/) {
    PdfStreamWriter writer(path, "1.4");
    writer.Comment("typical benchmark document");
    const DocumentFrame frame(writer);
    const int outlines = writer.Reserve();
    const int graphicsState = writer.Reserve();
    PageTree tree(writer, kPageCount, 50);
    std::array<int, kFonts.size()> fonts{};
    std::string fontEntries;
    for (size_t font = 0; font < kFonts.size(); ++font) {
        fonts[font] = writer.Reserve();
        Append(fontEntries, " /F", font + 1, ' ', Ref(fonts[font]));
    }
    std::array<int, kImageCount> images{};
    for (int& image : images) image = writer.Reserve();

    frame.Write(tree.Root(), "Typical",
                Concat("/Outlines ", Ref(outlines),
                       " % bookmarks open with the document\n/PageMode /UseOutlines"));
    writer.Object(graphicsState, "<< /Type /ExtGState /CA 1 /ca 0.6 >>");
    for (size_t font = 0; font < kFonts.size(); ++font)
        writer.Object(fonts[font], StandardFont(kFonts[font]));
    for (int image = 0; image < kImageCount; ++image)
        writer.StreamObject(images[image], ImageEntries(kImageSide, kImageSide),
                            ImagePixels(kImageSide, kImageSide, image + 100));

    std::vector<int> pageIds;
    std::vector<int> bookmarks;
    for (int index = 0; index < kPageCount; ++index) {
        const int page = writer.Reserve();
        const int contents = writer.Reserve();
        // Some producers give a stream's length in an object of its own, written after it.
        const int length = index % 3 == 0 ? writer.Reserve() : 0;
        pageIds.push_back(page);
        bookmarks.push_back(writer.Reserve());
        std::array<std::pair<int, int>, kLinksPerPage> links{};
        std::string annots = "[";
        for (auto& [annotation, action] : links) {
            annotation = writer.Reserve();
            action = writer.Reserve();
            Append(annots, annots.size() > 1 ? " " : "", Ref(annotation));
        }
        annots += "]";

        Random random(index);
        const int image = index % kImageCount;
        writer.StreamObject(contents, "",
                            Concat(TextLines(random, 42, 10), "q 160 0 0 160 400 40 cm /Im",
                                   image + 1, " Do Q\n/GS1 gs 0.9 0.2 0.2 rg 72 40 300 80 re f\n"),
                            length);
        writer.Object(page, Concat("<< /Type /Page /Parent ", Ref(tree.ParentOf(index)),
                                   "\n/Resources << /Font <<", fontEntries, " >> /XObject << /Im",
                                   image + 1, ' ', Ref(images[image]), " >> /ExtGState << /GS1 ",
                                   Ref(graphicsState), " >> /ProcSet [/PDF /Text /ImageC] >>",
                                   "\n/Contents ", Ref(contents), " /Annots ", annots, " >>"));
        for (int link = 0; link < kLinksPerPage; ++link) {
            const auto [annotation, action] = links[link];
            const int y = 100 + link * 20;
            writer.Object(annotation,
                          Concat("<< /Type /Annot /Subtype /Link /Rect [72 ", y, " 200 ", y + 14,
                                 "] /Border [0 0 0] /A ", Ref(action), " >>"));
            writer.Object(action, Concat("<< /S /URI /URI (https://example.org/report/", index + 1,
                                         '#', link + 1, ") >>"));
        }
    }
    for (int index = 0; index < kPageCount; ++index) {
        std::string item = Concat("<< /Title (Section ", index + 1, ") /Parent ", Ref(outlines));
        if (index > 0) Append(item, " /Prev ", Ref(bookmarks[index - 1]));
        if (index + 1 < kPageCount) Append(item, " /Next ", Ref(bookmarks[index + 1]));
        Append(item, " /Dest [", Ref(pageIds[index]), " /XYZ 0 792 0] >>");
        writer.Object(bookmarks[index], item);
    }
    writer.Object(outlines, Concat("<< /Type /Outlines /First ", Ref(bookmarks.front()), " /Last ",
                                   Ref(bookmarks.back()), " /Count ", kPageCount, " >>"));
    tree.Write(pageIds, "");

    // What an editing application leaves behind: a replaced picture, an unused font, notes.
    constexpr int kOrphans = 12;
    writer.Comment("objects no longer in use");
    writer.StreamObject(writer.Reserve(), ImageEntries(120, 110), ImagePixels(120, 110, 999));
    writer.Object(writer.Reserve(), StandardFont("Symbol"));
    for (int note = 2; note < kOrphans; ++note)
        writer.Object(writer.Reserve(), Concat("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9]"
                                               " /Contents (old note ",
                                               note, ") >>"));
    writer.XRefSection(frame.TrailerEntries());
    return CloseDocument(writer, kPageCount, kOrphans);
}

}  // namespace tamsel::bench
