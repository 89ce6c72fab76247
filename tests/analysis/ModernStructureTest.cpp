// The analyser on PDF 1.5 structure: cross-reference streams in every layout, object streams,
// hybrid sections, mixed chains of updates, and every refusal with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamFixture.h"
#include "analysis/PDFAnalyst.h"
#include "platform/Exceptions.h"
#include "support/ModernDocuments.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::CompressedDocument;
using test::PdfBuilder;
using Kind = TObjectLocation::TKind;
using Layout = PdfBuilder::StreamLayout;
using Predictor = PdfBuilder::Predictor;

// Shared by several refusals below, from a section that loops back to one that is no
// cross-reference stream at all.
constexpr const char* kBadXRefOffset = "相互参照テーブルの位置が不正です。";

// Loads `bytes`; the message of the Exception that the load raised, "" when it succeeded.
class Loaded {
  public:
    // Members are built before this body runs, so `analyst` exists when document_ loads into it;
    // only an Exception is caught, and anything else escapes and fails the test.
    explicit Loaded(const std::string& bytes) {
        try {
            document_.Load(analyst, bytes);
        } catch (const Exception& error) {
            // On success `message` stays the empty string, which the tests compare against.
            message = test::Told(error);
        }
    }
    TPDFAnalyst analyst;
    std::string message;

  private:
    test::LoadedDocument document_;
};

// "where n lives" in a form that a failed expectation prints readably.
std::string Where(const TPDFAnalyst& analyst, int32_t n) {
    const TObjectLocation at = analyst.Locate(n);
    switch (at.Kind) {
        case Kind::None:
            return "none";
        case Kind::Free:
            return "free";
        case Kind::InFile:
            return "at " + std::to_string(at.Offset);
        case Kind::InStream:
            // The container's number, then the index inside it: "in 6[3]" is the fourth object of
            // stream 6.
            return "in " + std::to_string(at.Container) + "[" + std::to_string(at.Index) + "]";
    }
    // Reached only for a kind outside the enumeration.
    return "?";
}

// The offset the builder recorded for object n, in Where's format, so expected lists compare as
// plain strings.
std::string At(const PdfBuilder& b, int n) {
    return "at " + std::to_string(b.OffsetOf(n));
}

std::string In(int container, int index) {
    return "in " + std::to_string(container) + "[" + std::to_string(index) + "]";
}

// CompressedDocument as the analyser must read it, whatever the layout of its stream.
void ExpectCompressedDocument(const PdfBuilder& b, const Loaded& loaded, const std::string& what) {
    const TPDFAnalyst& a = loaded.analyst;
    // ASSERT returns from this helper only; the caller's loop goes on to its next case.
    ASSERT_EQ(loaded.message, "") << what;
    // One section, so the list holds just the offset of the last cross-reference stream.
    EXPECT_EQ(a.XRefList, std::vector<int64_t>{b.XRefOffsets().back()}) << what;
    EXPECT_EQ(a.XRefKinds, std::vector<TXRefKind>{TXRefKind::Stream}) << what;
    EXPECT_EQ(a.ObjectCount, 8) << what;
    EXPECT_EQ(a.ObjectStreamCount, 1) << what;
    // Objects 1 to 3 and 5 sit in object stream 6 at indexes 0 to 3; 4, stream 6 itself and the
    // cross-reference stream 7 are at file offsets, and 0 is free.
    const std::vector<std::string> expected = {"free",   In(6, 0), In(6, 1), In(6, 2),
                                               At(b, 4), In(6, 3), At(b, 6), At(b, 7)};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(Where(a, n), expected[n]) << what << ", object " << n;
    // The object stream and the cross-reference stream count as structure; object 4, in use at a
    // file offset, does not.
    EXPECT_TRUE(a.StructureObjects.Get(6) && a.StructureObjects.Get(7)) << what;
    EXPECT_FALSE(a.StructureObjects.Get(4)) << what;
    EXPECT_EQ(a.RootID, 1) << what;
    EXPECT_EQ(a.FirstPagesID, 2) << what;
    EXPECT_EQ(a.PageCount, 1) << what;
    EXPECT_EQ(a.FirstPageID, 3) << what;
    EXPECT_EQ(a.MediaBox, (std::array<int32_t, 4>{0, 0, 300, 200})) << what;
}

// Every layout describes the same eight objects; the index cases add up to eight rows as 2+3+3,
// and as 5+0+3 with an empty range between.
TEST(ModernStructure, ReadsCrossReferenceStreamsInEveryLayout) {
    const struct {
        const char* what;
        Layout layout;
    } cases[] = {
        {"flate, no predictor", {}},
        {"unfiltered", {{1, 4, 2}, {}, false, Predictor::None}},
        {"PNG Up", {{1, 2, 1}, {}, true, Predictor::PngUp}},
        {"PNG rows with every filter", {{1, 3, 2}, {}, true, Predictor::PngMixed}},
        {"eight-byte fields", {{1, 8, 8}, {}, true, Predictor::PngMixed}},
        {"two-byte type field", {{2, 2, 1}, {}, false, Predictor::None}},
        {"index of several ranges", {{1, 2, 1}, {{0, 2}, {2, 3}, {5, 3}}, true, Predictor::PngUp}},
        {"index with a range of no entries", {{1, 2, 1}, {{0, 5}, {3, 0}, {5, 3}}, false, {}}},
    };
    for (const auto& c : cases) {
        const PdfBuilder b = CompressedDocument(c.layout);
        ExpectCompressedDocument(b, Loaded(b.Data()), c.what);
    }
}

TEST(ModernStructure, ReadsFiltersAndParametersGivenAsArrays) {
    Layout layout{{1, 2, 1}, {}, false, Predictor::None};
    PdfBuilder b = CompressedDocument(layout);
    // Unfiltered rows: a one-element filter array of nothing leaves them as they are.
    b.Replace("/W [1 2 1]", "/W [1 2 1] /Filter [] /DecodeParms []", true);
    ExpectCompressedDocument(b, Loaded(b.Data()), "empty arrays");

    layout.flate = true;
    layout.predictor = Predictor::PngUp;
    b = CompressedDocument(layout);
    // /Columns 4 matches the row's 1+2+1 bytes from /W; the edits turn the same parameters and
    // filter into one-element arrays.
    b.Replace("/DecodeParms << /Predictor 12 /Columns 4 >>",
              "/DecodeParms [<< /Predictor 12 /Columns 4 >>]", true);
    b.Replace("/Filter /FlateDecode >>", "/Filter [/FlateDecode] >>", true);
    ExpectCompressedDocument(b, Loaded(b.Data()), "one-element arrays");
}

// With a type width of 0 every row counts as type 1, so each object 1 to 4 is found at its file
// offset.
TEST(ModernStructure, AFirstWidthOfZeroMakesEveryEntryAnOffset) {
    for (const std::array<int, 3> widths : {std::array<int, 3>{0, 2, 0}, {0, 3, 1}}) {
        PdfBuilder b("1.5");
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>")
            .XRefStream(4, "/Root 1 0 R", Layout{widths, {{1, 4}}, true, Predictor::None});
        const Loaded loaded(b.Data());
        // widths[1] tells the two width sets apart in a failure.
        ASSERT_EQ(loaded.message, "") << widths[1];
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(Where(loaded.analyst, n), At(b, n)) << n;
        EXPECT_EQ(Where(loaded.analyst, 0), "none") << "no range lists object 0";
        EXPECT_EQ(loaded.analyst.PageCount, 1);
    }
}

TEST(ModernStructure, RowsBeyondTheIndexAreLeftUnread) {
    // As pdfTeX 1.40.3 wrote them: the stream's own row is there, but /Index and /Size stop
    // before it.
    PdfBuilder b = CompressedDocument(Layout{{1, 2, 1}, {}, false, Predictor::None});
    // /Index [0 7] covers objects 0 to 6, so row 7 is never read, yet 4 and 5 are still found.
    b.Replace("/W [1 2 1]", "/W [1 2 1] /Index [0 7]", true);
    const Loaded loaded(b.Data());
    ASSERT_EQ(loaded.message, "");
    EXPECT_EQ(Where(loaded.analyst, 4), At(b, 4));
    EXPECT_EQ(Where(loaded.analyst, 5), In(6, 3));
    EXPECT_EQ(loaded.analyst.PageCount, 1);
}

TEST(ModernStructure, TablesHoldTheRowsThereAreNotWhatSizeClaims) {
    // A few hundred bytes that claim the largest /Size there is must not cost the memory of
    // eight million objects; numbers past the last row name no object either way.
    PdfBuilder b = CompressedDocument();
    // 8388608 is accepted here, while 8388609 is refused among the refusals below; ObjectCount of
    // 8 follows the eight rows of /Index [0 8].
    b.Replace("/Size 8 ", "/Size 8388608 /Index [0 8] ", true);
    const Loaded loaded(b.Data());
    ASSERT_EQ(loaded.message, "");
    EXPECT_EQ(loaded.analyst.ObjectCount, 8);
    EXPECT_EQ(loaded.analyst.PageCount, 1);
}

// Objects 1-3 of a one-page document, unnumbered by any section yet.
PdfBuilder PlainPages(const std::string& version = "1.5") {
    // Only object bodies are written; the caller adds the cross-reference section, classic or
    // stream.
    PdfBuilder b(version);
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>");
    return b;
}

TEST(ModernStructure, TypesOtherThanOneAndTwoAreFree) {
    PdfBuilder b = PlainPages();
    // Each StreamEntry gives an object number, its type and two more fields; types 0, 3 and 255
    // all read as free, and object 7 reads as none.
    b.StreamEntry(4, 0, 0, 3)
        .StreamEntry(5, 3, 1234, 0)
        .StreamEntry(6, 255, 4, 9)
        // A container beyond the largest object number names nothing.
        .StreamEntry(7, 2, 8388608, 0)
        .XRefStream(8, "/Root 1 0 R");
    const Loaded loaded(b.Data());
    ASSERT_EQ(loaded.message, "");
    const std::vector<std::string> expected = {"free", At(b, 1), At(b, 2), At(b, 3), "free",
                                               "free", "free",   "none",   At(b, 8)};
    for (int n = 0; n <= 8; ++n) EXPECT_EQ(Where(loaded.analyst, n), expected[n]) << n;
    // No type-2 entry names a real container, so no object stream is counted.
    EXPECT_EQ(loaded.analyst.ObjectStreamCount, 0);
}

TEST(ModernStructure, ReadsHybridSectionsWhetherTheTableListsCompressedObjectsOrNot) {
    // listedFree chooses whether the classic table lists compressed 4 and 5 as free or leaves them
    // out; the stream entries place them in 6 either way.
    for (const bool listedFree : {true, false}) {
        PdfBuilder b("1.4");
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>")
            .Compressed(4, "<< /Title (Hybrid) >>")
            .Compressed(5, "<< /Producer (x) >>")
            .ObjectStream(6)
            .HybridXRef(7, "/Root 1 0 R /Info 4 0 R", Layout{}, listedFree);
        const Loaded loaded(b.Data());
        const TPDFAnalyst& a = loaded.analyst;
        ASSERT_EQ(loaded.message, "") << listedFree;
        EXPECT_EQ(a.XRefKinds, std::vector<TXRefKind>{TXRefKind::Hybrid});
        EXPECT_EQ(a.XRefList, std::vector<int64_t>{b.XRefOffsets().back()});
        EXPECT_TRUE(a.HasXRefStm);
        const std::vector<std::string> expected = {"free",   At(b, 1), At(b, 2), At(b, 3),
                                                   In(6, 0), In(6, 1), At(b, 6), At(b, 7)};
        for (int n = 0; n < 8; ++n) EXPECT_EQ(Where(a, n), expected[n]) << listedFree << n;
        // The stream's entry for 4 overrides a free entry in the table, so 4 is not kept among the
        // free objects.
        EXPECT_FALSE(a.FreeObjects->Get(4));
        EXPECT_EQ(a.ObjectStreamCount, 1);
        EXPECT_TRUE(a.StructureObjects.Get(6) && a.StructureObjects.Get(7));
        // /Info 4 resolves though 4 sits in the object stream.
        EXPECT_EQ(a.InfoID, 4);
        EXPECT_EQ(a.PageCount, 1);
    }
}

TEST(ModernStructure, AHybridStreamFillsInOnlyWhatItsTableLeavesOpen) {
    // The oldest section lists 4, 5 and 6 classically; the hybrid update's table lists 4 in
    // use (its stream's entry for 4 loses), 5 free (its stream fills it in), and not 6 (its
    // stream's entry comes before the oldest section's).
    PdfBuilder b = PlainPages("1.4");
    b.Object(4, "<< /N (old 4) >>").Object(5, "<< /N (old 5) >>").Object(6, "<< /N (old 6) >>");
    b.Object(8, "<< /N (old 8) >>").XRef("/Root 1 0 R");
    // The offset of the first 8 is kept before the update frees 8, since entry 9 points at that
    // old body.
    const int64_t old8 = b.OffsetOf(8);
    b.Object(4, "<< /N (new 4) >>")
        .Compressed(5, "<< /N (new 5) >>")
        .Compressed(6, "<< /N (new 6) >>")
        .ObjectStream(7)
        .HybridStreamEntry(4, {7, 0, 'c'})
        .HybridStreamEntry(6, {7, 1, 'c'})
        .HybridStreamEntry(9, {old8, 0, 'n'})  // no table lists 9
        .Free(8)
        .HybridStreamEntry(8, {0, 0, 'f'});
    b.HybridXRef(10, "/Root 1 0 R", Layout{}, false);
    const Loaded loaded(b.Data());
    ASSERT_EQ(loaded.message, "");
    const TPDFAnalyst& a = loaded.analyst;
    // Kinds and offsets list sections newest first: the hybrid update, then the first classic
    // section.
    EXPECT_EQ(a.XRefKinds, (std::vector<TXRefKind>{TXRefKind::Hybrid, TXRefKind::Table}));
    EXPECT_EQ(a.XRefList, (std::vector<int64_t>{b.XRefOffsets()[1], b.XRefOffsets()[0]}));
    EXPECT_EQ(Where(a, 4), At(b, 4));
    EXPECT_EQ(Where(a, 5), In(7, 0));
    EXPECT_EQ(Where(a, 6), In(7, 1));
    EXPECT_EQ(Where(a, 8), "free");
    // Only the stream lists 9, so it gets the old body of 8 at that offset.
    EXPECT_EQ(Where(a, 9), "at " + std::to_string(old8));
    EXPECT_EQ(a.PageCount, 1);
}

TEST(ModernStructure, NewerSectionsOutrankAnOlderHybridStream) {
    // A newer classic section replaces 5 and frees 6; the older hybrid table lists both free
    // and its stream lists both compressed: the newer entries stand.
    PdfBuilder b = test::HybridDocument();
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>").Free(6).XRef("/Root 1 0 R");
    const Loaded loaded(b.Data());
    ASSERT_EQ(loaded.message, "");
    const TPDFAnalyst& a = loaded.analyst;
    EXPECT_EQ(a.XRefKinds, (std::vector<TXRefKind>{TXRefKind::Table, TXRefKind::Hybrid}));
    EXPECT_EQ(Where(a, 5), At(b, 5));
    EXPECT_EQ(Where(a, 6), "free");
    EXPECT_EQ(a.ObjectStreamCount, 0) << "object stream 7 holds nothing in use any more";
    EXPECT_FALSE(a.StructureObjects.Get(7));
    EXPECT_TRUE(a.StructureObjects.Get(8)) << "a cross-reference stream stays structure";
    EXPECT_EQ(a.InfoID, 6) << "the older trailer's /Info";
}

TEST(ModernStructure, FollowsChainsThatMixTablesAndStreams) {
    const auto page = [](int width) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " 200] >>";
    };
    // A classic file updated by a cross-reference stream section, then by a classic one.
    PdfBuilder b = PlainPages("1.4");
    // The first section carries /Root and the first /ID.
    b.Object(4, "<< /Title (old) >>").XRef("/Root 1 0 R /ID [<01> <01>]");
    // The stream update marks 4 as type 0 and carries no /Root, so RootID must come from the older
    // trailer.
    b.Object(3, page(400))
        .Compressed(5, "<< /Title (new) >>")
        .ObjectStream(6)
        .StreamEntry(4, 0, 0, 1)
        .XRefStream(7, "/Info 5 0 R /ID [<01> <02>]",
                    Layout{{1, 2, 1}, {}, true, Predictor::PngUp});
    {
        const Loaded loaded(b.Data());
        ASSERT_EQ(loaded.message, "");
        const TPDFAnalyst& a = loaded.analyst;
        EXPECT_EQ(a.XRefKinds, (std::vector<TXRefKind>{TXRefKind::Stream, TXRefKind::Table}));
        EXPECT_EQ(a.XRefList, (std::vector<int64_t>{b.XRefOffsets()[1], b.XRefOffsets()[0]}));
        EXPECT_EQ(Where(a, 4), "free");
        EXPECT_EQ(Where(a, 5), In(6, 0));
        EXPECT_EQ(a.RootID, 1) << "from the older trailer";
        EXPECT_EQ(a.InfoID, 5);
        EXPECT_EQ(a.TrailerID, "[<01><02>]");
        EXPECT_EQ(a.MediaBox[2], 400);
    }
    // A classic section on top of the stream section; ObjectCount still covers numbers 0 to 7.
    b.Object(3, page(500)).XRef("/Root 1 0 R");
    const Loaded loaded(b.Data());
    ASSERT_EQ(loaded.message, "");
    const TPDFAnalyst& a = loaded.analyst;
    EXPECT_EQ(a.XRefKinds,
              (std::vector<TXRefKind>{TXRefKind::Table, TXRefKind::Stream, TXRefKind::Table}));
    EXPECT_EQ(a.ObjectCount, 8);
    EXPECT_EQ(Where(a, 3), At(b, 3));
    EXPECT_EQ(a.MediaBox[2], 500);
    EXPECT_EQ(a.TrailerID, "[<01><02>]") << "the newest /ID, from an older section";
}

TEST(ModernStructure, ReadsObjectStreamsThatExtendOthersOrAreUnfiltered) {
    PdfBuilder b("1.5");
    // Compressed objects gather until the next ObjectStream call: 3 and 1 go into 5 at indexes 0
    // and 1, then 2 and 4 into 6; stream 5 is left unfiltered and 6 extends it.
    b.Compressed(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>")
        .Compressed(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .ObjectStream(5, "", false)
        .Compressed(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Compressed(4, "<< /Title (in the second stream) >>")
        .ObjectStream(6, "/Extends 5 0 R")
        .XRefStream(7, "/Root 1 0 R /Info 4 0 R");
    const Loaded loaded(b.Data());
    ASSERT_EQ(loaded.message, "");
    const TPDFAnalyst& a = loaded.analyst;
    const std::vector<std::string> expected = {"free",   In(5, 1), In(6, 0), In(5, 0),
                                               In(6, 1), At(b, 5), At(b, 6), At(b, 7)};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(Where(a, n), expected[n]) << n;
    EXPECT_EQ(a.ObjectStreamCount, 2);
    EXPECT_EQ(a.PageCount, 1);
    EXPECT_EQ(a.FirstPageID, 3);
}

// The identifier is kept as its strings are written, without the blanks between them.
TEST(ModernStructure, KeepsTheNewestTrailerIdentifier) {
    const struct {
        const char* what;
        std::string bytes;
        const char* id;
    } cases[] = {
        // A "%" inside a string is no comment: the /Root after it must still be read.
        {"percent sign in a string", PlainPages("1.4").XRef("/ID [(a%b) (c)] /Root 1 0 R").Data(),
         "[(a%b)(c)]"},
        {"hexadecimal strings", PlainPages("1.4").XRef("/Root 1 0 R /ID [<AB01> <cd02>]").Data(),
         "[<AB01><cd02>]"},
        {"cross-reference stream",
         CompressedDocument(Layout{}, "/Root 1 0 R /ID [<00ff> (\\)%)]").Data(), "[<00ff>(\\)%)]"},
        {"no identifier", PlainPages("1.4").XRef("/Root 1 0 R").Data(), ""},
    };
    // In the stream case the PDF string (\)%) has an escaped parenthesis that does not end it, so
    // the percent sign stays inside.
    for (const auto& c : cases) {
        const Loaded loaded(c.bytes);
        ASSERT_EQ(loaded.message, "") << c.what;
        EXPECT_EQ(loaded.analyst.TrailerID, c.id) << c.what;
        // RootID of 1 in every case shows the trailer was read past /ID.
        EXPECT_EQ(loaded.analyst.RootID, 1) << c.what;
        EXPECT_EQ(loaded.analyst.PageCount, 1) << c.what;
    }
}

TEST(ModernStructure, EncryptedFileWithItsCatalogueInAnObjectStreamLoadsWithoutPages) {
    // Object 9 is never written, yet the load succeeds.
    const PdfBuilder b = CompressedDocument(Layout{}, "/Root 1 0 R /Encrypt 9 0 R /ID [<01> <01>]");
    const Loaded loaded(b.Data());
    ASSERT_EQ(loaded.message, "");
    EXPECT_TRUE(loaded.analyst.Encrypted);
    EXPECT_EQ(loaded.analyst.RootID, 1);
    // The catalogue in the object stream is not read in an encrypted file, so the page fields keep
    // -1 while RootID still comes from the trailer.
    EXPECT_EQ(loaded.analyst.PageCount, -1);
    EXPECT_EQ(loaded.analyst.FirstPagesID, -1);
}

// The message of loading CompressedDocument(layout) after `edit`; the cross-reference stream is
// the last object, so editing its dictionary moves no offset that anything records.
std::string MessageAfter(const Layout& layout, const std::string& from, const std::string& to,
                         const std::string& entries = "/Root 1 0 R") {
    PdfBuilder b = CompressedDocument(layout, entries);
    b.Replace(from, to, true);
    return Loaded(b.Data()).message;
}

// Prefixes `what` with the phrase naming object 7, the cross-reference stream that ends
// CompressedDocument.
std::string XRefStreamMessage(const char* what) {
    return std::string("相互参照ストリーム (オブジェクト 7) の") + what;
}

TEST(ModernStructure, RefusesCrossReferenceStreamsWithTheMessageOfWhatIsWrong) {
    // raw holds 8 rows of 1+2+1 bytes, 32 in all, hence the /Length 32 in the edits below.
    const Layout raw{{1, 2, 1}, {}, false, Predictor::None};
    const Layout deflated{{1, 2, 1}, {}, true, Predictor::None};
    const std::string badW = XRefStreamMessage(" /W が不正です。");
    const std::string badIndex = XRefStreamMessage(" /Index が不正です。");
    const std::string badSize = XRefStreamMessage(" /Size が不正です。");
    const std::string badLength = XRefStreamMessage("データの長さが /W と /Index に合いません。");
    const std::string filter = "オブジェクト 7 のストリームのフィルタには対応していません。";
    const std::string predictor = "オブジェクト 7 のストリームの予測子には対応していません。";
    const std::string damaged = "オブジェクト 7 のストリームを展開できません。";
    const std::string length =
        "オブジェクト 7 のストリームが /Length の示す位置で終わっていません。";
    // Edits that change row size or count break the 32 bytes: /W [1 2 2] needs 8*5 = 40, /Index [0
    // 9] needs 9*4 = 36, /Columns 5 asks for rows of 6 bytes that 32 does not divide into, and
    // /Index [8388600 9] ends at 8388608, one past the largest object number.
    const struct {
        const char* what;
        // References to raw and deflated, which outlive the case array.
        const Layout& layout;
        std::string from, to, message;
    } cases[] = {
        {"no /W", raw, "/W [1 2 1]", "", badW},
        {"/W not an array", raw, "/W [1 2 1]", "/W 4", badW},
        {"/W of two", raw, "/W [1 2 1]", "/W [1 3]", badW},
        {"/W of four", raw, "/W [1 2 1]", "/W [1 2 1 0]", badW},
        {"/W of nine bytes", raw, "/W [1 2 1]", "/W [1 9 1]", badW},
        {"negative /W", raw, "/W [1 2 1]", "/W [1 -2 1]", badW},
        {"real /W", raw, "/W [1 2 1]", "/W [1 2.0 1]", badW},
        {"/Index odd", raw, "/W [1 2 1]", "/W [1 2 1] /Index [0 8 9]", badIndex},
        {"/Index negative first", raw, "/W [1 2 1]", "/W [1 2 1] /Index [-1 9]", badIndex},
        {"/Index negative count", raw, "/W [1 2 1]", "/W [1 2 1] /Index [0 -8]", badIndex},
        {"/Index beyond the objects", raw, "/W [1 2 1]", "/W [1 2 1] /Index [8388600 9]", badIndex},
        {"/Index not an array", raw, "/W [1 2 1]", "/W [1 2 1] /Index 8", badIndex},
        {"/Index of a name", raw, "/W [1 2 1]", "/W [1 2 1] /Index [0 /Eight]", badIndex},
        {"no /Size", raw, "/Size 8 ", "", badSize},
        {"negative /Size", raw, "/Size 8 ", "/Size -8 ", badSize},
        {"/Size beyond the objects", raw, "/Size 8 ", "/Size 8388609 ", badSize},
        {"real /Size", raw, "/Size 8 ", "/Size 8.0 ", badSize},
        {"a wider field than the data", raw, "/W [1 2 1]", "/W [1 2 2]", badLength},
        {"more entries than the data", raw, "/W [1 2 1]", "/W [1 2 1] /Index [0 9]", badLength},
        {"another filter", raw, "/W [1 2 1]", "/W [1 2 1] /Filter /LZWDecode", filter},
        {"two filters", raw, "/W [1 2 1]", "/W [1 2 1] /Filter [/FlateDecode /LZWDecode]", filter},
        {"a filter that is no name", raw, "/W [1 2 1]", "/W [1 2 1] /Filter 5", filter},
        {"Flate over rows that are not deflated", raw, "/W [1 2 1]",
         "/W [1 2 1] /Filter /FlateDecode", damaged},
        {"TIFF predictor", deflated, "/W [1 2 1]",
         "/W [1 2 1] /DecodeParms << /Predictor 2 /Columns 4 >>", predictor},
        {"predictor 16", deflated, "/W [1 2 1]",
         "/W [1 2 1] /DecodeParms << /Predictor 16 /Columns 4 >>", predictor},
        {"predictor 9", deflated, "/W [1 2 1]", "/W [1 2 1] /DecodeParms << /Predictor 9 >>",
         predictor},
        {"no columns", deflated, "/W [1 2 1]",
         "/W [1 2 1] /DecodeParms << /Predictor 12 /Columns 0 >>", predictor},
        {"PNG predictor over rows without filter bytes", deflated, "/W [1 2 1]",
         "/W [1 2 1] /DecodeParms << /Predictor 12 /Columns 5 >>", damaged},
        {"/Length beyond the file", raw, "/Length 32", "/Length 9999", length},
        {"/Length by reference", raw, "/Length 32", "/Length 4 0 R", length},
        {"not a cross-reference stream", raw, "/Type /XRef", "/Type /XRefs", kBadXRefOffset},
        {"no /Type", raw, "/Type /XRef", "", kBadXRefOffset},
        {"number beyond the objects", raw, "7 0 obj\n<< /Type /XRef",
         "8388608 0 obj\n<< /Type /XRef", kBadXRefOffset},
        {"no dictionary", raw, "7 0 obj\n<<", "7 0 obj\n(x)<<",
         "オブジェクト 7 はストリームではありません。"},
        {"/Prev not a number", raw, "/Root 1 0 R", "/Root 1 0 R /Prev (1)",
         "PrevIDの取得に失敗しました。"},
        {"/Prev negative", raw, "/Root 1 0 R", "/Root 1 0 R /Prev -9",
         "PrevIDの取得に失敗しました。"},
        {"/Root not a reference", raw, "/Root 1 0 R", "/Root 1", "RootIDの取得に失敗しました。"},
        {"/Info not a reference", raw, "/Root 1 0 R", "/Root 1 0 R /Info (5)",
         "InfoIDの取得に失敗しました。"},
    };
    // MessageAfter builds a fresh document for each edit, so the cases do not build on each other.
    for (const auto& c : cases)
        EXPECT_EQ(MessageAfter(c.layout, c.from, c.to), c.message) << c.what;
}

TEST(ModernStructure, RefusesPrevChainsThroughStreamsThatComeBack) {
    // A stream section naming itself, and a stream section and a table naming each other.
    PdfBuilder self = PlainPages();
    // self.Size() is where the stream section will begin, so its /Prev names itself.
    self.XRefStream(4, "/Root 1 0 R /Prev " + std::to_string(self.Size()));
    EXPECT_EQ(Loaded(self.Data()).message, kBadXRefOffset);

    PdfBuilder pair = PlainPages();
    // Ten zeros hold the place of the table's offset, known only once the table is written; a
    // ten-digit replacement leaves every later offset where it was.
    pair.XRefStream(4, "/Root 1 0 R /Prev 0000000000");
    pair.Object(5, "<< >>").XRef("/Root 1 0 R");
    char table[11];
    // %010lld pads to ten digits, and the buffer of 11 holds them with the terminating NUL.
    std::snprintf(table, sizeof table, "%010lld", static_cast<long long>(pair.XRefOffsets()[1]));
    pair.Replace("/Prev 0000000000", std::string("/Prev ") + table);
    EXPECT_EQ(Loaded(pair.Data()).message, kBadXRefOffset);
}

TEST(ModernStructure, RefusesStreamsThatDecodeToTooMuch) {
    // Ten mebibytes of zeros deflate to about a thousandth of that: beyond the allowed ratio.
    PdfBuilder b = PlainPages();
    // `at` is where object 4 begins, so startxref points at the oversized stream.
    const int64_t at = b.Size();
    // 10 << 20 is 10485760 zero bytes.
    b.Stream(4, "/Type /XRef /Size 5 /W [1 2 1] /Root 1 0 R", std::string(10 << 20, '\0'), true)
        .Raw("startxref\n" + std::to_string(at) + "\n%%EOF\n");
    EXPECT_EQ(Loaded(b.Data()).message, "オブジェクト 4 のストリームは展開すると大きすぎます。");

    // The same data in an object stream fails when the catalogue is read from it.
    PdfBuilder o("1.5");
    // CompressedEntry puts object 1, the catalogue, at index 0 of stream 4.
    o.Stream(4, "/Type /ObjStm /N 3 /First 12", std::string(10 << 20, '\0'), true)
        .CompressedEntry(1, 4, 0)
        .XRefStream(5, "/Root 1 0 R");
    EXPECT_EQ(Loaded(o.Data()).message, "オブジェクト 4 のストリームは展開すると大きすぎます。");
}

// The one-page document whose catalogue, page tree and page stand in the hand-made object
// stream 4: `header` (with "{2}" and "{3}" for the real offsets of the second and third
// object) before the objects, and `entries` in its dictionary ("{first}" for the header's
// size).
std::string HandMadeObjectStream(std::string header, std::string entries) {
    const std::string objects[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>"};
    const auto fill = [](std::string& text, const std::string& hole, const std::string& value) {
        const size_t at = text.find(hole);
        // Only the first occurrence of each placeholder is filled.
        if (at != std::string::npos) text.replace(at, hole.size(), value);
    };
    // With these objects {2} is 33 + 1 = 34 and {3} is 33 + 41 + 2 = 76, counting the newline
    // after each object; the good header "1 0 2 34 3 76\n" is then 14 bytes, its /First.
    fill(header, "{2}", std::to_string(objects[0].size() + 1));
    fill(header, "{3}", std::to_string(objects[0].size() + objects[1].size() + 2));
    fill(entries, "{first}", std::to_string(header.size()));
    PdfBuilder b("1.5");
    // The objects are joined by newlines, matching the +1 and +2 in the offsets above; the stream
    // is deflated.
    b.Stream(4, entries, header + objects[0] + "\n" + objects[1] + "\n" + objects[2], true);
    // Objects 1 to 3 become type-2 entries at indexes 0 to 2 of stream 4.
    for (int i = 0; i < 3; ++i) b.CompressedEntry(i + 1, 4, i);
    return b.XRefStream(5, "/Root 1 0 R").Data();
}

TEST(ModernStructure, RefusesObjectStreamsWhoseHeaderIsWrong) {
    const std::string good = "1 0 2 {2} 3 {3}\n";
    const std::string entries = "/Type /ObjStm /N 3 /First {first}";
    // The good header must load first, so that each refusal below comes from its own change.
    ASSERT_EQ(Loaded(HandMadeObjectStream(good, entries)).message, "");
    const std::string bad = "オブジェクトストリーム (オブジェクト 4) が不正です。";
    // /First 4 falls inside the 14-byte header, and /N 4 asks for one pair more than the three
    // written.
    const struct {
        const char* what;
        std::string header, entries;
    } cases[] = {
        {"offsets not ascending", "1 0 2 {3} 3 {2}\n", entries},
        {"an offset beyond the data", "1 0 2 {2} 3 99999\n", entries},
        {"a negative offset", "1 0 2 -1 3 {3}\n", entries},
        {"a number that is none", "1 0 x {2} 3 {3}\n", entries},
        {"other type", good, "/Type /ObjStmX /N 3 /First {first}"},
        {"no type", good, "/N 3 /First {first}"},
        {"no /N", good, "/Type /ObjStm /First {first}"},
        {"negative /N", good, "/Type /ObjStm /N -3 /First {first}"},
        {"more objects than pairs", good, "/Type /ObjStm /N 4 /First {first}"},
        {"no /First", good, "/Type /ObjStm /N 3"},
        {"/First beyond the data", good, "/Type /ObjStm /N 3 /First 99999"},
        {"/First inside the header", good, "/Type /ObjStm /N 3 /First 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Loaded(HandMadeObjectStream(c.header, c.entries)).message, bad) << c.what;
    }
    // A type-2 entry whose container is no object in the file.
    PdfBuilder b = CompressedDocument();
    // Container 9 is never written, and the message names it.
    b.CompressedEntry(1, 9, 0).XRefStream(10, "/Root 1 0 R");
    EXPECT_EQ(Loaded(b.Data()).message, "オブジェクトストリーム (オブジェクト 9) が不正です。");
    // Deflated data that does not inflate.
    PdfBuilder d("1.5");
    // The stream claims /FlateDecode while its data is written undeflated, as the last argument
    // asks.
    d.Compressed(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .ObjectStream(4, "/Filter /FlateDecode", false)
        .XRefStream(5, "/Root 1 0 R");
    EXPECT_EQ(Loaded(d.Data()).message, "オブジェクト 4 のストリームを展開できません。");
}

}  // namespace
}  // namespace tamsel
