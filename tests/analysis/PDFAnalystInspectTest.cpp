/*
 * Tests how the analyser reads the catalogue, the page count, the page tree and the media box of a
 * loaded document. Each test builds a small PDF with PdfBuilder, loads it through LoadedDocument
 * into a TPDFAnalyst, then checks the summary fields the load filled in. The Document helper
 * bundles builder, loader and analyser, and makes a TObjectReader on demand, so tests can call
 * ReadKids, ReadArrayObject and FindMediaBox directly on the loaded bytes. Many cases check that
 * keys inside strings or comments are ignored, that loops and deep trees end the walks, and that
 * object numbers with no offset are refused with kBadObjectID.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "StreamFixture.h"
#include "analysis/Damage.h"
#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "platform/Exceptions.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::LoadedDocument;
using test::PdfBuilder;
using Box = std::array<int32_t, 4>;
using Kids = std::vector<int32_t>;

// Expected message for an object number that names no object, compared with test::Told of the
// caught exception.
constexpr const char* kBadObjectID = "オブジェクトIDが不正です。";

// A document made of the given objects, with /Root 1 0 R, loaded into an analyser.
struct Document {
    // Objects are added in the map's order, that is by ascending number, and only then is the
    // table written. The trailer always names object 1 as /Root, so every map passed in needs the
    // catalogue at key 1.
    explicit Document(const std::map<int, std::string>& objects) {
        for (const auto& [n, body] : objects) pdf.Object(n, body);
        pdf.XRef("/Root 1 0 R");
    }
    // Loads the document; returns the message of the Exception raised, "" when none.
    std::string Load() {
        // Only Exception is caught; anything else escapes and fails the test. Returning "" on
        // success lets tests compare the result with EXPECT_EQ.
        try {
            files.Load(analyst, pdf.Data());
        } catch (const Exception& e) {
            return test::Told(e);
        }
        return "";
    }
    // A reader over the loaded document, made on first use.
    TObjectReader& Reader() {
        // Tests call this only after Load. The reader is built once and kept, so After and later
        // direct lookups share the same reader and its file.
        if (!reader) reader = std::make_unique<TObjectReader>(analyst);
        return *reader;
    }
    // Sets the reader's file just after the first `key` inside object n.
    TFileStream& After(int n, const std::string& key) {
        // Searches from object n's offset, so a key that also appears in an earlier object is not
        // found there. For example, After(12, "/B") leaves the file just before " 8 0 R".
        const size_t at = pdf.Data().find(key, static_cast<size_t>(pdf.OffsetOf(n)));
        Reader().File().Seek(static_cast<int64_t>(at + key.size()));
        return Reader().File();
    }

    PdfBuilder pdf;
    LoadedDocument files;
    TPDFAnalyst analyst;
    // Declared last, so it is destroyed before the analyser it was made from.
    std::unique_ptr<TObjectReader> reader;
};

// Shared bodies: a catalogue pointing at 2, a page tree with the single kid 3 and /Count 1, and a
// page whose parent is 2 with its own media box.
const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const char* kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

// Objects 7, 9 and 12 are never written; the test expects the numbers as the catalogue gives them,
// and a struct tree flagged just from the key being present.
TEST(Catalog, ReadsPagesOutlinesMetadataAndStructTree) {
    Document doc({{1,
                   "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /Metadata 9 0 R "
                   "/StructTreeRoot 12 0 R >>"},
                  {2, kPages},
                  {3, kPage}});
    ASSERT_EQ(doc.Load(), "");
    EXPECT_EQ(doc.analyst.FirstPagesID, 2);
    EXPECT_EQ(doc.analyst.OutlinesID, 7);
    EXPECT_EQ(doc.analyst.MetadataID, 9);
    EXPECT_TRUE(doc.analyst.HasStructTree);
}

TEST(Catalog, IsNotMisledByStringsCommentsAndSimilarNames) {
    struct Case {
        const char* body;
        int32_t pages, metadata;
    } cases[] = {
        {"<< /Pages 2 0 R /Title (/Pages 5 0 R) >>", 2, -1},
        {"<< /Title (endobj) /Pages 2 0 R >>", 2, -1},
        {"<< /Title (a (nested) endobj) /Pages 2 0 R >>", 2, -1},
        {"<< /Title (Sales (Q1) up 50% now) /Pages 2 0 R >>", 2, -1},
        {"<< /Pages 2 0 R % /Pages 5 0 R\n/PageLabels 6 0 R /PageMode /UseNone >>", 2, -1},
        {"<< /Pages 5 0 R /Pages 2 0 R /Metadata 4 0 R /Metadata 8 0 R >>", 2, 8},
        {"<< /Pages\t2 0 R /Metadata\f8 0 R >>", 2, 8},
        {"<< /Pages 2 0 R /Metadata << /Length 0 >> >>", 2, -1},
    };
    for (const Case& c : cases) {
        Document doc({{1, c.body}, {2, kPages}, {3, kPage}});
        EXPECT_EQ(doc.Load(), "") << c.body;
        EXPECT_EQ(doc.analyst.FirstPagesID, c.pages) << c.body;
        EXPECT_EQ(doc.analyst.MetadataID, c.metadata) << c.body;
        // No body here holds /StructTreeRoot, so the flag stays off.
        EXPECT_FALSE(doc.analyst.HasStructTree);
    }
}

// The comment sits before the /Pages reference, before /Count, inside an indirect /Count
// reference, inside and before the /Kids array, before /Parent, and in the trailer, where it hides
// a second /Root 5 0 R so the root stays 1.
TEST(Catalog, CommentsBeforeValuesCountAsWhiteSpace) {
    // Every value the analyser reads, with a comment where white space may stand.
    struct Case {
        std::map<int, std::string> objects;
        std::string trailer;
    } cases[] = {
        {{{1, "<< /Type /Catalog /Pages %p\n2 0 R >>"}, {2, kPages}, {3, kPage}}, "/Root 1 0 R"},
        {{{1, kCatalog}, {2, "<< /Kids [3 0 R] /Count %n\n 2 >>"}, {3, kPage}}, "/Root 1 0 R"},
        {{{1, kCatalog}, {2, "<< /Kids [3 0 R] /Count 4 %g\n0 R >>"}, {3, kPage}, {4, "2"}},
         "/Root 1 0 R"},
        {{{1, kCatalog}, {2, "<< /Kids [ %k\n3 %g\n0 %r\nR] /Count 2 >>"}, {3, kPage}},
         "/Root 1 0 R"},
        {{{1, kCatalog}, {2, "<< /Kids %k\n[3 0 R] /Count 2 >>"}, {3, kPage}}, "/Root 1 0 R"},
        {{{1, kCatalog},
          {2, "<< /Kids [3 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
          {3, "<< /Type /Page /Parent %p\n2 0 R >>"}},
         "/Root 1 0 R"},
        {{{1, kCatalog}, {2, "<< /Kids [3 0 R] /Count 2 >>"}, {3, kPage}},
         "/Root %r /Root 5 0 R\n1 0 R"},
    };
    for (const Case& c : cases) {
        PdfBuilder pdf;
        for (const auto& [n, body] : c.objects) pdf.Object(n, body);
        pdf.XRef(c.trailer);
        test::LoadedDocument files;
        TPDFAnalyst analyst;
        const std::string what = pdf.Data();
        ASSERT_NO_THROW(files.Load(analyst, pdf.Data())) << what;
        EXPECT_EQ(analyst.FirstPagesID, 2) << what;
        // Only kPages has /Count 1. Every other object 2 gives 2, either directly or, in the third
        // case, through "4 %g\n0 R" reaching object 4, whose body is 2.
        EXPECT_EQ(analyst.PageCount, c.objects.at(2) == kPages ? 1 : 2) << what;
        EXPECT_EQ(analyst.FirstPageID, 3) << what;
        // In the sixth case the page has no box, so the expected box comes from its parent 2.
        EXPECT_EQ(analyst.MediaBox, (Box{0, 0, 612, 792})) << what;
    }
}

TEST(Catalog, RefusesObjectNumbersThatNameNoObject) {
    // Each raises the message directly: the analyser keeps what it has read and is not failed.
    struct Case {
        const char* what;
        std::string trailer;
        int offsetOf1;  // object whose offset the entry of 1 gets, 0 to keep it
    } cases[] = {
        {"root number beyond the table", "/Root 40 0 R", 0},
        {"negative root number", "/Root -4 0 R", 0},
        {"root whose offset points at another object", "/Root 1 0 R", 2},
        {"root listed as never written", "/Root 5 0 R", 0},
    };
    for (const Case& c : cases) {
        PdfBuilder pdf;
        pdf.Object(1, kCatalog).Object(2, kPages).Object(3, kPage);
        // Points the entry of object 1 at object 2's bytes, so the check at that offset finds the
        // wrong number.
        if (c.offsetOf1) pdf.Entry(1, pdf.OffsetOf(c.offsetOf1));
        // Object 5 lies in the gap between the subsections: no section gives it an offset.
        pdf.Object(6, "<< >>").XRef(c.trailer, {{0, 4}, {6, 1}});
        TPDFAnalyst analyst;
        LoadedDocument files;
        // Only EDamagedFile is caught; any other exception type escapes and fails the test. In
        // every case the analyser ends up failed with its stream cleared.
        try {
            files.Load(analyst, pdf.Data());
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EDamagedFile& e) {
            // Damage that a repair may get past: the file is refused as such.
            EXPECT_EQ(test::Told(e), kBadObjectID) << c.what;
        }
        EXPECT_TRUE(analyst.Failed) << c.what;
        EXPECT_EQ(analyst.Stream, nullptr) << c.what;
    }
}

TEST(Catalog, ObjectNumberCheckSkipsWhiteSpaceButWantsTheExactNumber) {
    PdfBuilder pdf;
    pdf.Object(1, kCatalog).Object(2, kPages).Object(3, kPage);
    // White space before the number is skipped, so this load succeeds and reads the catalogue.
    pdf.Entry(1, pdf.OffsetOf(1) - 1);  // on the line end before "1 0 obj"
    pdf.XRef("/Root 1 0 R");
    TPDFAnalyst analyst;
    LoadedDocument files;
    files.Load(analyst, pdf.Data());
    EXPECT_EQ(analyst.FirstPagesID, 2);

    // A leading zero or a sign spells the right value but not in the exact form, and the test
    // expects each to be refused with kBadObjectID.
    for (const char* number : {"01 0 obj", "+1 0 obj"}) {
        PdfBuilder padded;
        padded.Object(1, kCatalog).Object(2, kPages).Object(3, kPage);
        std::string& bytes = padded.MutableData();
        // Replaces the seven bytes of "1 0 obj" with eight, so every later byte moves by one. That
        // is why the entries of 2 and 3 are shifted by +1 on the next line.
        bytes.replace(static_cast<size_t>(padded.OffsetOf(1)), 7, std::string(number));
        padded.Entry(2, padded.OffsetOf(2) + 1).Entry(3, padded.OffsetOf(3) + 1);
        padded.XRef("/Root 1 0 R");
        TPDFAnalyst strict;
        // The inner try checks the message and rethrows, so EXPECT_THROW still sees an Exception.
        EXPECT_THROW(
            {
                try {
                    files.Load(strict, padded.Data());
                } catch (const Exception& e) {
                    EXPECT_EQ(test::Told(e), kBadObjectID);
                    throw;
                }
            },
            Exception)
            << number;
    }
}

TEST(PageCount, ReadsDirectAndIndirectCounts) {
    struct Case {
        std::string pages;
        std::string object14;
        int32_t count;
    } cases[] = {
        {"<< /Type /Pages /Kids [3 0 R] /Count 3>>", "0", 3},
        {"<< /Type /Pages /Kids [3 0 R] /Count 14 0 R >>", "57", 57},
        {"<< /Type /Pages /Kids [3 0 R] /Count 14 0 R >>", "-57", 0},
        {"<< /Type /Pages /Kids [3 0 R] /Count 14 0 R >>", "% note 99\n 21", 21},
        {"<< /Type /Pages /Kids [3 0 R] /Count 14 0 R >>", "0", 0},
        {"<< /Type /Pages /Kids [3 0 R] /Count 40 0 R >>", "57", 0},  // no object 40
        // A key inside a string is no key.
        {"<< /Type /Pages /Kids [3 0 R] /Count 3 /T (/Count 9) >>", "0", 3},
        {"<< /Type /Pages /Kids [3 0 R] /Count 4 /T <2F436F756E74> /U (a%) >>", "0", 4},
        {"<< /Type /Pages /Kids [3 0 R] % /Count 9\n/Count 2 >>", "0", 2},
        {"<< /Type /Pages /Kids [3 0 R] >>", "0", -1},
        {"<< /Type /Pages /Count 1.5 /Kids [3 0 R] >>", "0", 0},
    };
    for (const Case& c : cases) {
        // Object 14 is written in every case, even where /Count does not refer to it.
        Document doc({{1, kCatalog}, {2, c.pages}, {3, kPage}, {14, c.object14}});
        EXPECT_EQ(doc.Load(), "") << c.pages << " / " << c.object14;
        EXPECT_EQ(doc.analyst.PageCount, c.count) << c.pages << " / " << c.object14;
    }
}

TEST(FirstPage, WalksThePageTreeDepthFirst) {
    // Object 4 is never read: its entry points at object 3, which would fail the number check.
    PdfBuilder pdf;
    // Depth first: 2 leads to 3, a /Pages node, whose kid 5 is a page, so 5 is found before 4
    // would be read. Object 6 is unreferenced, and no node on the path has a box.
    pdf.Object(1, kCatalog)
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>")
        .Object(5, "<< /Type /Page /Parent 3 0 R >>")
        .Object(6, "<< /Type /Pages /Kids [] >>");
    pdf.Entry(4, pdf.OffsetOf(3)).XRef("/Root 1 0 R");
    TPDFAnalyst analyst;
    LoadedDocument files;
    files.Load(analyst, pdf.Data());
    EXPECT_EQ(analyst.FirstPageID, 5);
    EXPECT_EQ(analyst.MediaBox, (Box{0, 0, 0, 0}));
}

TEST(FirstPage, FindsTheFirstLeafInManyShapesOfTree) {
    struct Case {
        const char* what;
        std::map<int, std::string> objects;
        int32_t firstPage;
    } cases[] = {
        {"kids through an array object",
         {{2, "<< /Type /Pages /Kids 8 0 R >>"},
          {8, "[3 0 R 4 0 R]"},
          {3, "<< /Type /Pages /Kids [] >>"},
          {4, "<< /Type /Page >>"}},
         4},
        {"kids as a reference to one node",
         {{2, "<< /Type /Pages /Kids 8 0 R >>"}, {8, "<< /Type /Page >>"}},
         8},
        {"kids as an empty array object", {{2, "<< /Type /Pages /Kids 8 0 R >>"}, {8, "[]"}}, -1},
        {"a kid beyond the table is skipped",
         {{2, "<< /Type /Pages /Kids [99 0 R 3 0 R] >>"}, {3, "<< /Type /Page >>"}},
         3},
        {"/Pages is not /Page",
         {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page >>"}},
         3},
        {"a leaf's own kids are not visited",
         {{2, "<< /Type /Pages /Kids [3 0 R] >>"},
          {3, "<< /Kids [4 0 R] /Type /Page >>"},
          {4, "<< /Type /Page >>"}},
         3},
        {"several /Kids keys collect into one list",
         {{2, "<< /Kids [3 0 R] /Kids [4 0 R] >>"},
          {3, "<< /Type /Pages >>"},
          {4, "<< /Type /Page >>"}},
         4},
        {"kids after a tab",
         {{2, "<< /Type /Pages /Kids\t[\t3\t0\tR ] >>"}, {3, "<< /Type\t/Page >>"}},
         3},
        {"a /Kids loop ends the walk",
         {{2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Pages /Kids [2 0 R] >>"}},
         -1},
        {"a node that is its own kid", {{2, "<< /Type /Pages /Kids 2 0 R >>"}}, -1},
        {"a node met twice is visited once",
         {{2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] >>"},
          {3, "<< /Type /Pages /Kids [] >>"},
          {4, "<< /Type /Page >>"}},
         4},
    };
    for (const Case& c : cases) {
        std::map<int, std::string> objects = c.objects;
        // The catalogue is added here, since the cases list only the page tree.
        objects[1] = kCatalog;
        Document doc(objects);
        EXPECT_EQ(doc.Load(), "") << c.what;
        EXPECT_EQ(doc.analyst.FirstPageID, c.firstPage) << c.what;
    }
}

TEST(FirstPage, EndsOnAPageTreeOfAnyDepth) {
    // A chain of nodes, each the only kid of the one before; the leaf is at the bottom.
    for (int depth : {100, 5000}) {
        std::map<int, std::string> objects{{1, kCatalog}};
        for (int n = 2; n < depth + 2; ++n)
            objects[n] = "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>";
        objects[depth + 2] = "<< /Type /Page >>";
        Document doc(objects);
        EXPECT_EQ(doc.Load(), "");
        // Real trees are shallow; a walk deeper than a few hundred levels stops there.
        EXPECT_EQ(doc.analyst.FirstPageID, depth < 200 ? depth + 2 : -1) << depth;
    }
}

TEST(FirstPage, RefusesAKidThatNoSectionGaveAnOffset) {
    // Object 4 is not written and gets no offset, unlike a kid beyond the table, which is skipped.
    // Here the load is refused and the analyser is failed.
    Document doc({{1, kCatalog}, {2, "<< /Type /Pages /Kids [4 0 R] >>"}, {5, "<< >>"}});
    EXPECT_EQ(doc.Load(), kBadObjectID);
    EXPECT_TRUE(doc.analyst.Failed);
}

TEST(ReadKids, CollectsTheNumbersOfOneKidsValue) {
    // Object 12's keys each hold one form of /Kids value. Reading starts just after the key and
    // must leave the stream where it stood. Expected lists: an array skips the reference 40 beyond
    // the table; a reference to an array object gives that array's contents; a reference to a
    // dictionary or an empty array gives the referenced number itself. A reference to the array
    // "[3 0]" gives 3 then 11; a missing object gives nothing; a trailing bare 4 and an array cut
    // short by endobj still give {3, 4}.
    Document doc({{1, kCatalog},
                  {2, kPages},
                  {3, kPage},
                  {8, "[3 0 R 4 0 R]"},
                  {9, "<< /Type /Page >>"},
                  {10, "[]"},
                  {11, "[3 0]"},
                  {12,
                   "<< /A [3 0 R 40 0 R 4 0 R] /B 8 0 R /C 9 0 R /D 10 0 R /E 11 0 R /F 40 0 R "
                   "/G [3 0 R 4] /H [3 0 R 4 0 endobj >>"}});
    ASSERT_EQ(doc.Load(), "");
    struct Case {
        const char* key;
        Kids kids;
    } cases[] = {
        {"/A", {3, 4}},  {"/B", {3, 4}}, {"/C", {9}},    {"/D", {10}},
        {"/E", {3, 11}}, {"/F", {}},     {"/G", {3, 4}}, {"/H", {3, 4}},
    };
    for (const Case& c : cases) {
        TFileStream& stream = doc.After(12, c.key);
        const int64_t position = stream.Position();
        Kids kids;
        doc.analyst.ReadKids(doc.Reader(), stream, kids);
        EXPECT_EQ(kids, c.kids) << c.key;
        EXPECT_EQ(stream.Position(), position) << c.key;
    }
    Kids kids;
    // ReadArrayObject appends to kids and returns true only for object 8. The dictionary 9 and the
    // empty array 10 return false and add nothing, so kids stays {3, 4}.
    EXPECT_TRUE(doc.analyst.ReadArrayObject(doc.Reader(), 8, kids));
    EXPECT_FALSE(doc.analyst.ReadArrayObject(doc.Reader(), 9, kids));
    EXPECT_FALSE(doc.analyst.ReadArrayObject(doc.Reader(), 10, kids));
    EXPECT_EQ(kids, (Kids{3, 4}));
}

TEST(MediaBox, IsInheritedUpTheParentChain) {
    struct Case {
        const char* what;
        std::string pages, page;
        Box box;
    } cases[] = {
        {"inherited",
         "<< /Kids [3 0 R] /MediaBox [0 0 595 842] >>",
         "<< /Type /Page /Parent 2 0 R >>",
         {0, 0, 595, 842}},
        {"own box wins",
         "<< /Kids [3 0 R] /MediaBox [0 0 595 842] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox[0 0 612 792] >>",
         {0, 0, 612, 792}},
        {"no box anywhere", "<< /Kids [3 0 R] >>", "<< /Type /Page /Parent 2 0 R >>", {0, 0, 0, 0}},
        {"no parent",
         "<< /Kids [3 0 R] /MediaBox [0 0 595 842] >>",
         "<< /Type /Page >>",
         {0, 0, 0, 0}},
        {"parent beyond the table",
         "<< /Kids [3 0 R] /MediaBox [0 0 595 842] >>",
         "<< /Type /Page /Parent 70 0 R >>",
         {0, 0, 0, 0}},
        {"the last /Parent counts",
         "<< /Kids [3 0 R] /MediaBox [0 0 595 842] >>",
         "<< /Type /Page /Parent 9 0 R /Parent 2 0 R >>",
         {0, 0, 595, 842}},
        {"box in a string is not taken",
         "<< /Kids [3 0 R] /MediaBox [0 0 595 842] >>",
         "<< /Type /Page /T (/MediaBox [1 1 1 1]) /Parent 2 0 R >>",
         {0, 0, 595, 842}},
        {"a /Parent loop ends the climb",
         "<< /Kids [3 0 R] /Parent 3 0 R >>",
         "<< /Type /Page /Parent 2 0 R >>",
         {0, 0, 0, 0}},
        {"a page that is its own parent",
         "<< /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 3 0 R >>",
         {0, 0, 0, 0}},
        {"box after a tab",
         "<< /Kids [3 0 R] >>",
         "<< /Type /Page /MediaBox\t[0 0 5 6] >>",
         {0, 0, 5, 6}},
        {"box given by reference",
         "<< /Kids [3 0 R] >>",
         "<< /Type /Page /MediaBox 10 0 R /Resources << /ProcSet [/PDF 7 8] >> >>",
         {0, 0, 300, 400}},
        {"a reference to no array gives no box",
         "<< /Kids [3 0 R] >>",
         "<< /Type /Page /MediaBox 9 0 R /Resources << /ProcSet [/PDF 7 8] >> >>",
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Document doc(
            {{1, kCatalog}, {2, c.pages}, {3, c.page}, {9, "<< >>"}, {10, "[0 0 300 400]"}});
        EXPECT_EQ(doc.Load(), "") << c.what;
        EXPECT_EQ(doc.analyst.FirstPageID, 3) << c.what;
        EXPECT_EQ(doc.analyst.MediaBox, c.box) << c.what;
    }
}

TEST(MediaBox, CopiesTheRawBytesOfTheValue) {
    // FindMediaBox returns the value's bytes as written, including leading white space and line
    // ends. Object 5 inherits from 4, and 40 gives "". Object 6 refers to 9, which is not written
    // in this document.
    Document doc({{1, kCatalog},
                  {2, kPages},
                  {3, "<< /Type /Page /MediaBox[0 0 612 792] >>"},
                  {4, "<< /MediaBox\n[ 0 0\r\n5 6 ] >>"},
                  {5, "<< /Parent 4 0 R >>"},
                  {6, "<< /Type /Page /MediaBox 9 0 R >>"}});
    ASSERT_EQ(doc.Load(), "");
    // Another reader that stands inside an object is not moved by the lookups.
    TFileStream& other = doc.After(4, "/MediaBox");
    const int64_t position = other.Position();
    TObjectReader reader(doc.analyst);
    std::string box = "stale";
    EXPECT_EQ(doc.analyst.FindMediaBox(reader, 3, box), "[0 0 612 792]");
    EXPECT_EQ(doc.analyst.FindMediaBox(reader, 5, box), "\n[ 0 0\r\n5 6 ]");
    EXPECT_EQ(doc.analyst.FindMediaBox(reader, 40, box), "");
    EXPECT_EQ(other.Position(), position);
    // A reference is followed; one that names no object gives no box, and the read never runs
    // into other objects' bytes.
    EXPECT_EQ(doc.analyst.FindMediaBox(reader, 6, box), "");
    EXPECT_EQ(other.Position(), position);
}

}  // namespace
}  // namespace tamsel
