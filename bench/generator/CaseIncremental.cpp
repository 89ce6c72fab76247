#include <algorithm>
#include <set>

#include "Cases.h"
#include "DocumentParts.h"
#include "Text.h"

namespace tamsel::bench {

namespace {
constexpr int kUpdates = 20;
constexpr int kLinksPerPage = 8;
constexpr int kLinksReplaced = 4;  // per edited page and update
constexpr int kPagesPerLeaf = 50;
constexpr int kPageImageWidth = 120, kPageImageHeight = 70;   // 25,200 bytes
constexpr int kSwapImageWidth = 200, kSwapImageHeight = 170;  // 102,000 bytes

struct Link {
    int annotation;
    int action;
};

struct PageObjects {
    int page;
    int contents;
    int image;
    int parent;
    std::vector<Link> links;
};

// Keeps the numbers of the document's current objects and writes them again, as an editor does
// that saves by appending: each update rewrites the text and half of the links of some pages,
// swaps some pictures, appends pages under a new leaf of the page tree, and now and then
// replaces the metadata or leaves an orphan behind.
class EditedDocument {
  public:
    EditedDocument(PdfStreamWriter& writer, double scale)
        : writer_(writer),
          editedPerUpdate_(ScaledCount(25, scale, 2)),
          swappedPerUpdate_(ScaledCount(5, scale, 1)),
          addedPerUpdate_(ScaledCount(10, scale, 1)),
          catalog_(writer.Reserve()),
          info_(writer.Reserve()),
          metadata_(writer.Reserve()),
          font_(writer.Reserve()),
          pagesRoot_(writer.Reserve()) {}

    void WriteOriginal(int pageCount) {
        writer_.Comment("incremental-update benchmark document: original version");
        WriteCatalog("");
        writer_.Object(info_, InfoDictionary("Incremental benchmark"));
        writer_.StreamObject(metadata_, "/Type /Metadata /Subtype /XML", XmpPacket("Original"));
        writer_.Object(font_, StandardFont("Times-Roman"));
        for (int first = 0; first < pageCount; first += kPagesPerLeaf)
            AddLeaf(std::min(kPagesPerLeaf, pageCount - first), 0);
        WriteRoot();
        writer_.XRefSection(TrailerEntries());
    }

    void WriteUpdate(int revision) {
        writer_.Comment(Concat("update ", revision));
        const int count = static_cast<int>(pages_.size());
        std::set<int> touched;
        for (int step = 0; step < editedPerUpdate_; ++step) {
            const int index = (revision * editedPerUpdate_ * 3 + step) % count;
            WriteContents(index, revision);
            ReplaceLinks(index, revision);
            touched.insert(index);
        }
        for (int step = 0; step < swappedPerUpdate_; ++step) {
            const int index = (revision * 53 + step * 97) % count;
            if (!touched.insert(index).second) continue;
            writer_.Free(pages_[index].image, 1);
            pages_[index].image = writer_.Reserve();
            writer_.StreamObject(
                pages_[index].image, ImageEntries(kSwapImageWidth, kSwapImageHeight),
                ImagePixels(kSwapImageWidth, kSwapImageHeight, revision * 1000 + index));
        }
        for (int index : touched) WritePage(index);
        AddLeaf(addedPerUpdate_, revision);
        WriteRoot();

        writer_.Object(info_, InfoDictionary("Incremental benchmark", revision));
        if (revision == kUpdates / 2) {
            writer_.Free(metadata_, 1);
            metadata_ = writer_.Reserve();
            writer_.StreamObject(metadata_, "/Type /Metadata /Subtype /XML",
                                 XmpPacket(Concat("Revision ", revision)));
            WriteCatalog(" /PageMode /UseNone");
        }
        if (revision % 4 == 0) {
            orphans_.push_back(writer_.Reserve());
            writer_.Object(orphans_.back(),
                           Concat("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents "
                                  "(left behind by revision ",
                                  revision, ") >>"));
        }
        if (revision == 3 * kUpdates / 4 && !orphans_.empty()) {
            writer_.Free(orphans_.front(), 1);
            orphans_.erase(orphans_.begin());
        }
        writer_.XRefSection(TrailerEntries(), "\r\n");
    }

    int PageCount() const { return static_cast<int>(pages_.size()); }
    int Orphans() const { return static_cast<int>(orphans_.size()); }

  private:
    std::string TrailerEntries() const {
        return Concat("/Root ", Ref(catalog_), " /Info ", Ref(info_));
    }

    void WriteCatalog(std::string_view extraEntries) {
        writer_.Object(catalog_, Concat("<< /Type /Catalog /Pages ", Ref(pagesRoot_), " /Metadata ",
                                        Ref(metadata_), extraEntries, " >>"));
    }

    // A new leaf of `pageCount` new pages, written with everything they use.
    void AddLeaf(int pageCount, int revision) {
        const int leaf = writer_.Reserve();
        std::string kids = "[";
        for (int added = 0; added < pageCount; ++added) {
            const int index = static_cast<int>(pages_.size());
            pages_.push_back({writer_.Reserve(), writer_.Reserve(), writer_.Reserve(), leaf, {}});
            writer_.StreamObject(pages_[index].image,
                                 ImageEntries(kPageImageWidth, kPageImageHeight),
                                 ImagePixels(kPageImageWidth, kPageImageHeight, index));
            WriteContents(index, revision);
            for (int link = 0; link < kLinksPerPage; ++link) AddLink(index, revision);
            WritePage(index);
            Append(kids, added > 0 ? " " : "", Ref(pages_[index].page));
        }
        writer_.Object(leaf, Concat("<< /Type /Pages /Parent ", Ref(pagesRoot_), " /Kids ", kids,
                                    "] /Count ", pageCount, " >>"));
        leaves_.push_back({leaf, pageCount});
    }

    void AddLink(int index, int revision) {
        const Link link{writer_.Reserve(), writer_.Reserve()};
        const int y = 700 - static_cast<int>(pages_[index].links.size()) * 50;
        writer_.Object(link.annotation,
                       Concat("<< /Type /Annot /Subtype /Link /Rect [340 ", y, " 540 ", y + 16,
                              "] /Border [0 0 0] /A ", Ref(link.action), " >>"));
        writer_.Object(link.action, Concat("<< /S /URI /URI (https://example.org/p", index + 1,
                                           "/r", revision, "/", link.annotation, ") >>"));
        pages_[index].links.push_back(link);
    }

    // Frees the page's oldest links and adds as many new ones.
    void ReplaceLinks(int index, int revision) {
        std::vector<Link>& links = pages_[index].links;
        for (int old = 0; old < kLinksReplaced; ++old) {
            writer_.Free(links[old].annotation, 1);
            writer_.Free(links[old].action, 1);
        }
        links.erase(links.begin(), links.begin() + kLinksReplaced);
        for (int added = 0; added < kLinksReplaced; ++added) AddLink(index, revision);
    }

    void WriteContents(int index, int revision) {
        Random random(index * 131 + revision);
        writer_.StreamObject(
            pages_[index].contents, "",
            Concat("q 200 0 0 170 340 80 cm /Im1 Do Q\n", "BT /F1 18 Tf 72 770 Td (Page ",
                   index + 1, ", revision ", revision, ") Tj ET\n", TextLines(random, 12, 11)));
    }

    void WritePage(int index) {
        const PageObjects& page = pages_[index];
        std::string annots = "[";
        for (const Link& link : page.links)
            Append(annots, annots.size() > 1 ? " " : "", Ref(link.annotation));
        writer_.Object(
            page.page,
            Concat("<< /Type /Page /Parent ", Ref(page.parent), " /Resources << /Font << /F1 ",
                   Ref(font_), " >> /XObject << /Im1 ", Ref(page.image), " >> >> /Contents ",
                   Ref(page.contents), " /Annots ", annots, "] >>"));
    }

    void WriteRoot() {
        std::string kids = "[";
        for (const auto& [leaf, count] : leaves_)
            Append(kids, kids.size() > 1 ? " " : "", Ref(leaf));
        writer_.Object(pagesRoot_, Concat("<< /Type /Pages /MediaBox [0 0 612 792] /Kids ", kids,
                                          "] /Count ", pages_.size(), " >>"));
    }

    PdfStreamWriter& writer_;
    int editedPerUpdate_, swappedPerUpdate_, addedPerUpdate_;
    int catalog_, info_, metadata_, font_, pagesRoot_;
    std::vector<PageObjects> pages_;
    std::vector<std::pair<int, int>> leaves_;  // number, page count
    std::vector<int> orphans_;
};
}  // namespace

CaseSummary WriteIncremental(const std::filesystem::path& path, double scale) {
    PdfStreamWriter writer(path, "1.4");
    EditedDocument document(writer, scale);
    document.WriteOriginal(ScaledCount(500, scale, 10));
    for (int revision = 1; revision <= kUpdates; ++revision) document.WriteUpdate(revision);
    return CloseDocument(writer, document.PageCount(), document.Orphans());
}

}  // namespace tamsel::bench
