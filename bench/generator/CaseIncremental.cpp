#include <cmath>

#include "Cases.h"
#include "DocumentParts.h"
#include "Text.h"

namespace tamsel::bench {

namespace {
constexpr int kUpdates = 20;
constexpr int kBaseImageWidth = 200, kBaseImageHeight = 170;  // 102,000 bytes
constexpr int kUpdateImageWidth = 300;

struct PageObjects {
    int page;
    int contents;
    int image;
};

// Keeps the numbers of the document's current objects and writes them again, as an editor
// does that saves by appending.
class EditedDocument {
  public:
    EditedDocument(PdfStreamWriter& writer, double scale)
        : writer_(writer),
          updateImageHeight_(std::max(4, static_cast<int>(std::lround(570 * scale)))),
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
        for (int index = 0; index < pageCount; ++index) {
            pages_.push_back({writer_.Reserve(), writer_.Reserve(), writer_.Reserve()});
            writer_.StreamObject(pages_.back().image,
                                 ImageEntries(kBaseImageWidth, kBaseImageHeight),
                                 ImagePixels(kBaseImageWidth, kBaseImageHeight, index));
            WriteContents(index, 0);
            WritePage(index);
        }
        WritePageTree();
        writer_.XRefSection(TrailerEntries());
    }

    // Revision `revision` rewrites five pages' text, swaps one page's image (freeing the old
    // one), appends a page, and now and then replaces the metadata or leaves an orphan behind.
    void WriteUpdate(int revision) {
        writer_.Comment(Concat("update ", revision));
        const int count = static_cast<int>(pages_.size());
        for (int step = 0; step < 5; ++step) WriteContents((revision * 5 + step) % count, revision);

        const int swapped = (revision * 7 + 3) % count;
        writer_.Free(pages_[swapped].image, 1);
        pages_[swapped].image = writer_.Reserve();
        WriteUpdateImage(swapped, revision);
        WritePage(swapped);

        pages_.push_back({writer_.Reserve(), writer_.Reserve(), writer_.Reserve()});
        WriteUpdateImage(count, revision);
        WriteContents(count, revision);
        WritePage(count);
        WritePageTree();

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
    void WriteContents(int index, int revision) {
        Random random(index * 131 + revision);
        writer_.StreamObject(
            pages_[index].contents, "",
            Concat("q 200 0 0 170 340 80 cm /Im1 Do Q\n", "BT /F1 18 Tf 72 770 Td (Page ",
                   index + 1, ", revision ", revision, ") Tj ET\n", TextLines(random, 12, 11)));
    }
    void WriteUpdateImage(int index, int revision) {
        writer_.StreamObject(
            pages_[index].image, ImageEntries(kUpdateImageWidth, updateImageHeight_),
            ImagePixels(kUpdateImageWidth, updateImageHeight_, revision * 1000 + index));
    }
    void WritePage(int index) {
        const PageObjects& page = pages_[index];
        writer_.Object(page.page,
                       Concat("<< /Type /Page /Parent ", Ref(pagesRoot_),
                              " /Resources << /Font << /F1 ", Ref(font_), " >> /XObject << /Im1 ",
                              Ref(page.image), " >> >> /Contents ", Ref(page.contents), " >>"));
    }
    void WritePageTree() {
        std::string kids = "[";
        for (const PageObjects& page : pages_)
            Append(kids, kids.size() > 1 ? " " : "", Ref(page.page));
        writer_.Object(pagesRoot_, Concat("<< /Type /Pages /MediaBox [0 0 612 792] /Kids ", kids,
                                          "] /Count ", pages_.size(), " >>"));
    }

    PdfStreamWriter& writer_;
    int updateImageHeight_;
    int catalog_, info_, metadata_, font_, pagesRoot_;
    std::vector<PageObjects> pages_;
    std::vector<int> orphans_;
};
}  // namespace

CaseSummary WriteIncremental(const std::filesystem::path& path, double scale) {
    PdfStreamWriter writer(path, "1.4");
    EditedDocument document(writer, scale);
    document.WriteOriginal(std::max(10, static_cast<int>(std::lround(100 * scale))));
    for (int revision = 1; revision <= kUpdates; ++revision) document.WriteUpdate(revision);
    return CloseDocument(writer, document.PageCount(), document.Orphans());
}

}  // namespace tamsel::bench
