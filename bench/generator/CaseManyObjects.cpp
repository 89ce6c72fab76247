#include "Cases.h"
#include "DocumentParts.h"
#include "Text.h"

namespace tamsel::bench {

namespace {
constexpr int kLinksPerPage = 10;

// The drawing and the text of one page, split over two streams as many producers do.
std::pair<std::string, std::string> PageContents(int index, int pageCount) {
    std::string frames = "q 0.2 0.3 0.8 RG 0.5 w\n";
    std::string labels = Concat("BT /F1 14 Tf 72 740 Td (Page ", index + 1, " of ", pageCount,
                                ") Tj ET\nBT /F1 10 Tf\n");
    for (int link = 0; link < kLinksPerPage; ++link) {
        const int y = 690 - link * 60;
        Append(frames, "72 ", y, " 240 18 re S\n");
        Append(labels, link == 0 ? "76 695" : "0 -60", " Td (Link ", link + 1, ") Tj\n");
    }
    frames += "Q\n";
    labels += "ET\n";
    return {frames, labels};
}

// The same document in either layout, so that the two cases differ in nothing else.
CaseSummary WriteObjectHeavy(const std::filesystem::path& path, double scale, Layout layout) {
    const int pageCount = ScaledCount(20000, scale, 2);
    PdfStreamWriter writer(path, layout == Layout::Classic ? "1.4" : "1.5", layout);
    writer.Comment("object-heavy benchmark document: many small objects per page");
    const DocumentFrame frame(writer);
    const int font = writer.Reserve();
    PageTree tree(writer, pageCount, 100);
    frame.Write(tree.Root(), "Object-heavy", "/PageLayout /SinglePage");
    writer.Object(font, StandardFont("Helvetica"));

    int unused = 0;
    std::vector<int> pageIds;
    for (int index = 0; index < pageCount; ++index) {
        const int page = writer.Reserve();
        const int resources = writer.Reserve();
        const int frames = writer.Reserve();
        const int labels = writer.Reserve();
        pageIds.push_back(page);
        std::string annots = "[";
        std::vector<std::pair<int, int>> links;  // annotation, action
        for (int link = 0; link < kLinksPerPage; ++link) {
            links.emplace_back(writer.Reserve(), writer.Reserve());
            Append(annots, link > 0 ? " " : "", Ref(links.back().first));
        }
        annots += "]";

        writer.Object(page, Concat("<< /Type /Page /Parent ", Ref(tree.ParentOf(index)), " % page ",
                                   index + 1, "\n/Resources ", Ref(resources), " /Contents [",
                                   Ref(frames), " ", Ref(labels), "] /Annots ", annots, " >>"));
        writer.Object(resources,
                      Concat("<< /Font << /F1 ", Ref(font), " >> /ProcSet [/PDF /Text] >>"));
        const auto [frameText, labelText] = PageContents(index, pageCount);
        writer.StreamObject(frames, "", frameText);
        writer.StreamObject(labels, "", labelText);
        for (int link = 0; link < kLinksPerPage; ++link) {
            const int y = 690 - link * 60;
            const auto [annotation, action] = links[link];
            writer.Object(annotation,
                          Concat("<< /Type /Annot /Subtype /Link /P ", Ref(page), " /Rect [72 ", y,
                                 " 312 ", y + 18, "] /A ", Ref(action), " >>"));
            writer.Object(action, Concat("<< /S /URI /URI (https://example.org/p", index + 1, "/l",
                                         link + 1, ") >>"));
        }
        // A note that an earlier edit detached from the page.
        writer.Object(writer.Reserve(), Concat("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9]"
                                               " /Contents (detached ",
                                               index + 1, ") >>"));
        ++unused;
    }
    tree.Write(pageIds, "");
    writer.EndSection(frame.TrailerEntries());
    return CloseDocument(writer, pageCount, unused);
}
}  // namespace

CaseSummary WriteManyObjects(const std::filesystem::path& path, double scale) {
    return WriteObjectHeavy(path, scale, Layout::Classic);
}

CaseSummary WriteManyObjectsInObjectStreams(const std::filesystem::path& path, double scale) {
    return WriteObjectHeavy(path, scale, Layout::ObjectStreams);
}

}  // namespace tamsel::bench
