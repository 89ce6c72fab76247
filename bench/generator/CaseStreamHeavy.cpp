#include "Cases.h"
#include "DocumentParts.h"
#include "Text.h"

namespace tamsel::bench {

CaseSummary WriteStreamHeavy(const std::filesystem::path& path, double scale) {
    const int pageCount = ScaledCount(500, scale, 2);
    constexpr int kWidth = 320, kHeight = 400;  // 384,000 bytes per page image
    PdfStreamWriter writer(path, "1.4");
    writer.Comment("stream-heavy benchmark document: one large image per page");
    const DocumentFrame frame(writer);
    const int font = writer.Reserve();
    PageTree tree(writer, pageCount, 50);
    frame.Write(tree.Root(), "Stream-heavy");
    writer.Object(font, StandardFont("Helvetica"));

    int unused = 0;
    std::vector<int> pageIds;
    for (int index = 0; index < pageCount; ++index) {
        const int page = writer.Reserve();
        const int contents = writer.Reserve();
        const int image = writer.Reserve();
        pageIds.push_back(page);
        writer.Comment(Concat("page ", index + 1));
        writer.StreamObject(image, ImageEntries(kWidth, kHeight),
                            ImagePixels(kWidth, kHeight, index));
        writer.StreamObject(contents, "",
                            Concat("q ", kWidth, " 0 0 ", kHeight, " 146 260 cm /Im1 Do Q\n",
                                   "BT /F1 24 Tf 72 720 Td (Page ", index + 1, ") Tj ET\n"));
        writer.Object(
            page,
            Concat("<< /Type /Page /Parent ", Ref(tree.ParentOf(index)),
                   " /Resources << /Font << /F1 ", Ref(font), " >> /XObject << /Im1 ", Ref(image),
                   " >> /ProcSet [/PDF /Text /ImageC] >> /Contents ", Ref(contents), " >>"));
        // Leftovers of earlier edits: a discarded image now and then, small orphans otherwise.
        const int orphan = writer.Reserve();
        if (index % 5 == 4)
            writer.StreamObject(orphan, ImageEntries(200, 170), ImagePixels(200, 170, ~index));
        else
            writer.Object(orphan, Concat("<< /Type /Annot /Subtype /Text /Rect [72 72 90 90]"
                                         " /Contents (discarded note ",
                                         index, ") >>"));
        ++unused;
    }
    tree.Write(pageIds, "");
    writer.XRefSection(frame.TrailerEntries());
    return CloseDocument(writer, pageCount, unused);
}

}  // namespace tamsel::bench
