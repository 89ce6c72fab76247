/*
 * Tests a whole load: header and version, the end marker and startxref offset, cross-reference
 * sections and their /Prev chain, trailer keys, and how failures are reported. LoadMessage turns a
 * load into the message of any Exception, so cases compare strings. ExpectEmptyAndFailed checks
 * the state a refused load leaves: Failed set and every summary field back to its empty value.
 * Further tests cover updates read newest first, sparse subsections, each end-of-line form of
 * table entries, offsets past 32 bits, and the OnError callback, which sees the state before it is
 * cleared.
 */
#include "analysis/Damage.h"
#include "analysis/PDFAnalyst.h"

#include <gtest/gtest.h>

#include <fstream>

#include "StreamFixture.h"
#include "platform/Exceptions.h"
#include "support/Told.h"

namespace tamsel {
namespace {

using test::LoadedDocument;
using test::MinimalDocument;
using test::PdfBuilder;
using Box = std::array<int32_t, 4>;

// Expected messages, each matched in RefusesFilesWithTheMessageOfWhatIsWrong to the damage that
// raises it.
constexpr const char* kNotPdf = "このファイルはPDFファイルではありません。";
constexpr const char* kUnsupported = "このファイルは未対応の形式です。";
constexpr const char* kNoEof = "%%EOFがありません。";
constexpr const char* kNoXRefOffset = "相互参照テーブルの位置を正確に取得できませんでした。";
constexpr const char* kBadXRefOffset = "相互参照テーブルの位置が不正です。";
constexpr const char* kBadFirst = "相互参照テーブルの先頭オブジェクト番号が不正です。";
constexpr const char* kBadCount = "相互参照テーブルの項目数が不正です。";
constexpr const char* kBadTrailer = "trailerが正しくありません。";
constexpr const char* kBadRoot = "RootIDの取得に失敗しました。";
constexpr const char* kBadPrev = "PrevIDの取得に失敗しました。";
constexpr const char* kBadInfo = "InfoIDの取得に失敗しました。";
constexpr const char* kNoRoot = "RootIDが正確に取得できませんでした。";
constexpr const char* kNoPages = "FirstPagesIDが正確に取得できませんでした。";

// The message of the Exception that loading `bytes` raises; "" when the load succeeds.
std::string LoadMessage(TPDFAnalyst& analyst, const std::string& bytes) {
    // Each call uses a fresh loader, but the caller's analyser is reused, so a test can load twice
    // into one analyser.
    LoadedDocument doc;
    try {
        doc.Load(analyst, bytes);
    } catch (const Exception& e) {
        return test::Told(e);
    }
    return "";
}

// MinimalDocument with another catalogue body.
std::string WithCatalog(const std::string& body) {
    PdfBuilder pdf;
    pdf.Object(1, body)
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .XRef("/Root 1 0 R");
    return pdf.Data();
}

// The state after a refused load: no stream, no offsets or free list, every ID -1 and the box all
// zeros. IsValidID(0) is false because nothing is listed.
void ExpectEmptyAndFailed(const TPDFAnalyst& a) {
    EXPECT_TRUE(a.Failed);
    EXPECT_EQ(a.Stream, nullptr);
    EXPECT_TRUE(a.Offsets.empty());
    EXPECT_EQ(a.FreeObjects, nullptr);
    EXPECT_EQ(a.Version, "");
    EXPECT_EQ(a.FileName, "");
    EXPECT_EQ(a.ObjectCount, -1);
    for (int32_t id : {a.PageCount, a.RootID, a.InfoID, a.MetadataID, a.FirstPageID, a.FirstPagesID,
                       a.OutlinesID})
        EXPECT_EQ(id, -1);
    EXPECT_FALSE(a.Encrypted || a.HasStructTree || a.HasXRefStm);
    EXPECT_TRUE(a.XRefList.empty());
    EXPECT_EQ(a.MediaBox, (Box{0, 0, 0, 0}));
    EXPECT_FALSE(a.IsValidID(0));
}

TEST(PDFAnalyst, ReadsTheSummaryOfAOnePageDocument) {
    LoadedDocument doc;
    PdfBuilder pdf = MinimalDocument();
    TPDFAnalyst analyst;
    doc.Load(analyst, pdf.Data());

    EXPECT_EQ(analyst.Version, "1.4");
    // Objects 0 to 4 are listed, hence 5. Entry 0 has offset 0 and is free, while each written
    // object's offset matches where the builder put it.
    EXPECT_EQ(analyst.ObjectCount, 5);
    EXPECT_EQ(analyst.RootID, 1);
    EXPECT_EQ(analyst.InfoID, -1);
    EXPECT_EQ(analyst.FirstPagesID, 2);
    EXPECT_EQ(analyst.PageCount, 1);
    EXPECT_EQ(analyst.FirstPageID, 3);
    EXPECT_EQ(analyst.MediaBox, (Box{0, 0, 612, 792}));
    EXPECT_EQ(analyst.MetadataID, -1);
    EXPECT_EQ(analyst.OutlinesID, -1);
    EXPECT_FALSE(analyst.Encrypted);
    EXPECT_FALSE(analyst.Failed);
    EXPECT_FALSE(analyst.HasStructTree);
    EXPECT_FALSE(analyst.HasXRefStm);
    ASSERT_NE(analyst.Stream, nullptr);
    EXPECT_EQ(analyst.XRefList, std::vector<int64_t>{pdf.XRefOffsets()[0]});
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(analyst.GetOffsets()[n].Offset(), pdf.OffsetOf(n)) << n;
    // GetOffsets hands out the Offsets member itself, not a copy.
    EXPECT_EQ(&analyst.GetOffsets(), &analyst.Offsets);
    EXPECT_EQ(analyst.GetOffsets()[0].Offset(), 0);
    EXPECT_TRUE(analyst.FreeObjects->Get(0));
    EXPECT_FALSE(analyst.FreeObjects->Get(1));
}

TEST(PDFAnalyst, RefusesFilesWithTheMessageOfWhatIsWrong) {
    const std::string good = MinimalDocument().Data();
    auto with = [&](const std::string& from, const std::string& to, bool last = false) {
        PdfBuilder pdf = MinimalDocument();
        pdf.Replace(from, to, last);
        return pdf.Data();
    };
    // Decimal offset of the only section, used to rewrite or remove the startxref value.
    const std::string xref = std::to_string(MinimalDocument().XRefOffsets()[0]);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"four bytes", "%PDF", kNotPdf},
        {"empty", "", kNotPdf},
        {"the header after 1,025 bytes", std::string(1025, ' ') + good, kNotPdf},
        {"other header", "%PDX-1.4\n" + good.substr(9), kNotPdf},
        {"two-character version", MinimalDocument("14").Data(), kNotPdf},
        {"version 10.4", MinimalDocument("10.4").Data(), kUnsupported},
        {"version 1.8", MinimalDocument("1.8").Data(), kUnsupported},
        {"version 3.0", MinimalDocument("3.0").Data(), kUnsupported},
        {"version 2.1", MinimalDocument("2.1").Data(), kUnsupported},
        {"version 1.a", MinimalDocument("1.a").Data(), kUnsupported},
        {"a NUL after the marker", good + std::string(1, '\0'), kNoEof},
        {"a tab after the marker", good + "\t", kNoEof},
        {"no marker", good.substr(0, good.size() - 6), kNoEof},
        {"marker misspelt", with("%%EOF", "%%EOG"), kNoEof},
        {"no offset before the marker", with("startxref\n" + xref, ">"), kNoXRefOffset},
        {"offset not a number", with("\n" + xref + "\n%%EOF", "\n12a\n%%EOF"), kNoXRefOffset},
        {"offset -1", with("\n" + xref + "\n%%EOF", "\n-1\n%%EOF"), kNoXRefOffset},
        {"offset one byte early",
         with("\n" + xref + "\n%%EOF", "\n" + std::to_string(std::stoll(xref) - 1) + "\n%%EOF"),
         kBadXRefOffset},
        {"negative offset", with("\n" + xref + "\n%%EOF", "\n-5\n%%EOF"), kBadXRefOffset},
        {"first number not a number", with("xref\n0 5", "xref\nA 5"), kBadFirst},
        {"negative first number", with("xref\n0 5", "xref\n-3 5"), kBadFirst},
        {"first number beyond the object limit", with("xref\n0 5", "xref\n8388608 5"), kBadFirst},
        {"largest first number", with("xref\n0 5", "xref\n2147483647 5"), kBadFirst},
        {"count not a number", with("xref\n0 5", "xref\n0 x"), kBadCount},
        {"negative count", with("xref\n0 5", "xref\n0 -2"), kBadCount},
        {"count overflowing the end", with("xref\n0 5", "xref\n5 2147483647"), kBadCount},
        {"count far beyond the file", with("xref\n0 5", "xref\n0 100000000"), kBadCount},
        {"offset field not a number", with("0000000009 00000 n", "00000000x9 00000 n"), kBadCount},
        {"count one too large", with("xref\n0 5", "xref\n0 6"), kBadCount},
        {"no << after trailer", with("trailer\n<<", "trailer\n[<"), kBadTrailer},
        {"/Root not a number", with("/Root 1 0 R", "/Root /One"), kBadRoot},
        {"/Prev not a number", with("/Root 1 0 R", "/Root 1 0 R /Prev x"), kBadPrev},
        {"/Info not a number", with("/Root 1 0 R", "/Root 1 0 R /Info -1 0 R"), kBadInfo},
        {"no /Root", with("/Root 1 0 R", "/Rot 1 0 R"), kNoRoot},
        {"no /Pages", with("/Pages 2 0 R", "/Pagez 2 0 R"), kNoPages},
        {"direct /Pages", WithCatalog("<< /Type /Catalog /Pages << /Count 0 >> >>"), kNoPages},
        {"/Prev to the section itself", with("/Root 1 0 R", "/Root 1 0 R /Prev " + xref),
         kBadXRefOffset},
    };
    for (const Case& c : cases) {
        TPDFAnalyst analyst;
        EXPECT_EQ(LoadMessage(analyst, c.bytes), c.message) << c.what;
        // Every refusal, whatever its check, leaves the analyser empty and failed.
        ExpectEmptyAndFailed(analyst);
    }
}

TEST(PDFAnalyst, RaiseErrorCallsOnErrorBeforeClearing) {
    TPDFAnalyst analyst;
    std::vector<int64_t> seen;
    // The callback copies XRefList, which still holds the one section read before /Root was
    // missed.
    analyst.OnError = [&](TPDFAnalyst& sender) { seen = sender.XRefList; };
    PdfBuilder pdf = MinimalDocument();
    pdf.Replace("/Root 1 0 R", "/Rot 1 0 R");
    EXPECT_EQ(LoadMessage(analyst, pdf.Data()), kNoRoot);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(analyst.OnError) << "OnError keeps its value";
    ExpectEmptyAndFailed(analyst);

    // A new load begins by clearing Failed.
    EXPECT_EQ(LoadMessage(analyst, MinimalDocument().Data()), "");
    EXPECT_FALSE(analyst.Failed);
    EXPECT_EQ(analyst.PageCount, 1);
}

TEST(PDFAnalyst, PassesErrorsOfTheStreamOnUnchanged) {
    TPDFAnalyst analyst;
    LoadedDocument doc;
    // A read error from too short a file is not turned into a refusal: the analyser is not failed
    // and keeps its stream and file name.
    EXPECT_THROW(doc.Load(analyst, "%PDF-"), EReadError);
    EXPECT_FALSE(analyst.Failed);
    EXPECT_NE(analyst.Stream, nullptr);
    EXPECT_NE(analyst.FileName, "");

    // A section offset beyond the end of the file is damage, which a repair may get past.
    PdfBuilder pdf = MinimalDocument();
    const std::string xref = std::to_string(pdf.XRefOffsets()[0]);
    pdf.Replace("\n" + xref + "\n%%EOF", "\n999999\n%%EOF");
    EXPECT_THROW(doc.Load(analyst, pdf.Data()), EDamagedFile);
    EXPECT_TRUE(analyst.Failed);
    // The second argument asks for the repaired load; the reason recorded is the same text as
    // kBadXRefOffset.
    doc.Load(analyst, pdf.Data(), {"", true});
    EXPECT_TRUE(analyst.Repaired);
    EXPECT_EQ(RenderJapanese(analyst.RepairReason), "相互参照テーブルの位置が不正です。");
    EXPECT_EQ(analyst.PageCount, 1);

    // A file that cannot be opened raises EFOpenError and leaves no file name behind.
    EXPECT_THROW(analyst.LoadFromFile("/nonexistent/file.pdf"), EFOpenError);
    EXPECT_EQ(analyst.FileName, "");
    EXPECT_FALSE(analyst.Failed);
}

TEST(PDFAnalyst, ReadsTheVersionAndTheEndMarkerLeniently) {
    // Versions as they follow "%PDF-"; the offsets stay right since the builder writes them.
    struct Version {
        const char* header;
        const char* version;
    } versions[] = {{"1.4%comment", "1.4"}, {"\r\n 1.0", "1.0"}, {"1.3 ", "1.3"},
                    {"1.2\r", "1.2"},       {"1.1/x", "1.1"},    {"1.4.9", "1.4.9"}};
    for (const Version& v : versions) {
        TPDFAnalyst analyst;
        EXPECT_EQ(LoadMessage(analyst, MinimalDocument(v.header).Data()), "") << v.header;
        EXPECT_EQ(analyst.Version, v.version);
    }
    // Tails after the last cross-reference section.
    struct Case {
        std::string from, to;
    } cases[] = {
        {"%%EOF\n", "%%EOF\r\n \r\n  "},  // line ends and blanks after the marker
        {"startxref\n", "startxref "},    // the offset on the same line
        {"\n%%EOF", "%%EOF"},             // the offset touching the marker
        {"\n%%EOF", "\r\n\r\n  %%EOF"},   // several line ends before the marker
    };
    for (const Case& c : cases) {
        PdfBuilder pdf = MinimalDocument();
        pdf.Replace(c.from, c.to, true);
        TPDFAnalyst analyst;
        EXPECT_EQ(LoadMessage(analyst, pdf.Data()), "") << c.to;
        EXPECT_EQ(analyst.PageCount, 1) << c.to;
    }
}

TEST(PDFAnalyst, ReadsSubsectionsWithGapsBetweenThem) {
    PdfBuilder sparse;
    // Subsections {0, 1} and {5, 3} list objects 0 and 5 to 7, so ObjectCount is the highest
    // number plus one, 8. Objects 1 to 4 lie in the gap: offset -1, not free. IsValidIDText
    // accepts 0 to 7 and refuses 8, a sign and non-digits.
    sparse.Object(5, "<< /Type /Catalog /Pages 6 0 R >>")
        .Object(6, "<< /Type /Pages /Kids [7 0 R] /Count 1 >>")
        .Object(7, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 10 20] >>")
        .XRef("/Root 5 0 R", {{0, 1}, {5, 3}});
    TPDFAnalyst analyst;
    ASSERT_EQ(LoadMessage(analyst, sparse.Data()), "");
    EXPECT_EQ(analyst.ObjectCount, 8);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(analyst.Offsets[n].Offset(), -1) << n;
        EXPECT_FALSE(analyst.FreeObjects->Get(n)) << n;
    }
    EXPECT_EQ(analyst.FreeObjects->Size(), 8);
    EXPECT_EQ(analyst.MediaBox, (Box{0, 0, 10, 20}));
    EXPECT_FALSE(analyst.IsValidIDText("8"));
    EXPECT_TRUE(analyst.IsValidIDText("7"));
    EXPECT_TRUE(analyst.IsValidIDText("0"));
    EXPECT_FALSE(analyst.IsValidIDText("x"));
    EXPECT_FALSE(analyst.IsValidIDText("-1"));
}

TEST(PDFAnalyst, ReadsEveryEndOfLineOfTheEntries) {
    // Enough objects that the table crosses the stream's buffer boundaries.
    constexpr int kObjects = 5000;
    // Entry endings of two bytes, and a bare "\n", which makes each entry one byte shorter; all
    // must read the same offsets. The first byte is printed as a number since it is white space.
    for (const std::string eol : {" \n", "\r\n", " \r", "\n"}) {
        PdfBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        // Every seventh object is free, so its expected offset is 0 and its free bit set; all
        // others are written with "null".
        for (int n = 4; n < kObjects; ++n) n % 7 ? pdf.Object(n, "null") : pdf.Free(n);
        pdf.XRef("/Root 1 0 R", {}, eol);
        TPDFAnalyst analyst;
        ASSERT_EQ(LoadMessage(analyst, pdf.Data()), "") << int(eol[0]);
        ASSERT_EQ(analyst.ObjectCount, kObjects);
        for (int n = 1; n < kObjects; ++n) {
            ASSERT_EQ(analyst.Offsets[n].Offset(), n % 7 ? pdf.OffsetOf(n) : 0) << n;
            ASSERT_EQ(analyst.FreeObjects->Get(n), n % 7 == 0) << n;
        }
        EXPECT_EQ(analyst.FirstPageID, 3);
    }
}

// A document updated twice: the newest section overrides what the older ones list.
PdfBuilder UpdatedDocument() {
    // Three sections: the original, one adding object 5 with /Info and /Encrypt, and one rewriting
    // 3 with a new box and freeing 5 under an empty trailer.
    PdfBuilder pdf = MinimalDocument();
    pdf.Object(5, "<< /Producer (old) >>").XRef("/Root 1 0 R /Info 5 0 R /Encrypt 9 0 R");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>").Free(5).XRef("");
    return pdf;
}

TEST(PDFAnalyst, FollowsTheChainOfUpdatesNewestFirst) {
    PdfBuilder pdf = UpdatedDocument();
    TPDFAnalyst analyst;
    ASSERT_EQ(LoadMessage(analyst, pdf.Data()), "");
    const auto& sections = pdf.XRefOffsets();
    // XRefList runs newest first: the last section written comes first.
    EXPECT_EQ(analyst.XRefList, (std::vector<int64_t>{sections[2], sections[1], sections[0]}));
    // Object 5 is free in the newest section, in use in the older: the newest entry counts.
    EXPECT_TRUE(analyst.FreeObjects->Get(5));
    EXPECT_EQ(analyst.Offsets[5].Offset(), 0);
    EXPECT_EQ(analyst.Offsets[3].Offset(), pdf.OffsetOf(3));
    EXPECT_EQ(analyst.MediaBox, (Box{0, 0, 100, 200}));
    // /Root only in the oldest trailer, /Info and /Encrypt only in the middle one.
    EXPECT_EQ(analyst.RootID, 1);
    EXPECT_EQ(analyst.InfoID, 5);
    // Encrypted is set from /Encrypt in an older trailer, though object 9 is never written.
    EXPECT_TRUE(analyst.Encrypted);
    EXPECT_FALSE(analyst.HasXRefStm);
}

TEST(PDFAnalyst, NewestTrailerDecidesRootAndInfo) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page >>")
        .Object(4, "<< >>")
        .XRef("/Root 1 0 R /Info 4 0 R");
    // The second section adds object 6, so objects 0 to 6 give ObjectCount 7. Its trailer's /Root
    // and /Info replace the first section's.
    pdf.Object(6, "<< /Type /Catalog /Pages 2 0 R >>").XRef("/Root 6 0 R /Info 3 0 R");
    TPDFAnalyst analyst;
    ASSERT_EQ(LoadMessage(analyst, pdf.Data()), "");
    EXPECT_EQ(analyst.RootID, 6);
    EXPECT_EQ(analyst.InfoID, 3);
    EXPECT_EQ(analyst.ObjectCount, 7);
}

TEST(PDFAnalyst, AcceptsTheVersionsUpTo17And20) {
    for (const char* version : {"1.0", "1.4", "1.5", "1.7", "2.0"}) {
        TPDFAnalyst analyst;
        EXPECT_EQ(LoadMessage(analyst, MinimalDocument(version).Data()), "") << version;
        EXPECT_EQ(analyst.Version, version);
    }
}

TEST(PDFAnalyst, RefusesAnXRefStmThatNamesNoCrossReferenceStream) {
    PdfBuilder pdf = MinimalDocument();
    // /XRefStm points at object 5, a dictionary and not a stream, so the message names object 5.
    // Pointing it at offset 3 instead, where no object starts, gives kBadXRefOffset.
    pdf.Object(5, "<< >>").XRef("/XRefStm " + std::to_string(pdf.OffsetOf(5)));
    TPDFAnalyst analyst;
    EXPECT_EQ(LoadMessage(analyst, pdf.Data()), "オブジェクト 5 はストリームではありません。");
    pdf.Replace("/XRefStm " + std::to_string(pdf.OffsetOf(5)), "/XRefStm 3");
    EXPECT_EQ(LoadMessage(analyst, pdf.Data()), kBadXRefOffset);
}

TEST(PDFAnalyst, RefusesAPrevChainThatComesBack) {
    // The older trailer's /Prev leads back to the newer section. It is written as a placeholder
    // of the same width first, so that no offset moves when it is filled in.
    PdfBuilder chain;
    chain.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page >>")
        .XRef("/Root 1 0 R /Foo 0000000000");
    chain.Object(4, "<< >>").XRef("");
    char prev[32];
    std::snprintf(prev, sizeof prev, "/Prev %09lld",
                  static_cast<long long>(chain.XRefOffsets()[1]));
    chain.Replace("/Foo 0000000000", prev);

    TPDFAnalyst analyst;
    std::vector<int64_t> read;
    analyst.OnError = [&](TPDFAnalyst& sender) { read = sender.XRefList; };
    EXPECT_EQ(LoadMessage(analyst, chain.Data()), kBadXRefOffset);
    // Both sections were read before the chain led back to one already seen.
    EXPECT_EQ(read.size(), 2u);
    ExpectEmptyAndFailed(analyst);
}

TEST(PDFAnalyst, ReadsOffsetsBeyondFourGibibytes) {
    // A sparse file: the header, a hole, and the objects and table past 5,000,000,000 bytes.
    const int64_t base = 5000000000;
    std::string tail;
    int64_t offsets[4] = {0, 0, 0, 0};
    const char* bodies[4] = {nullptr, "<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /MediaBox [0 0 300 400] >>"};
    for (int n = 1; n <= 3; ++n) {
        offsets[n] = base + static_cast<int64_t>(tail.size());
        tail += std::to_string(n) + " 0 obj\n" + bodies[n] + "\nendobj\n";
    }
    const int64_t xref = base + static_cast<int64_t>(tail.size());
    tail += "xref\n0 4\n0000000000 65535 f \n";
    char entry[32];
    for (int n = 1; n <= 3; ++n) {
        // %010lld fills the ten-digit field; these offsets have exactly ten digits.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                      static_cast<long long>(offsets[n]));
        tail += entry;
    }
    tail += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    test::TempDir dir;
    const std::string path = dir.File("large.pdf");
    {
        // The block closes the stream so the file is complete before it is loaded.
        std::ofstream out(path, std::ios::binary);
        out << "%PDF-1.4\n";
        out.seekp(base);
        out << tail;
        ASSERT_TRUE(out.good());
    }
    TPDFAnalyst analyst;
    analyst.LoadFromFile(path);
    EXPECT_EQ(analyst.XRefList, std::vector<int64_t>{xref});
    EXPECT_EQ(analyst.Offsets[3].Offset(), offsets[3]);
    EXPECT_EQ(analyst.PageCount, 1);
    EXPECT_EQ(analyst.FirstPageID, 3);
    EXPECT_EQ(analyst.MediaBox, (Box{0, 0, 300, 400}));
}

TEST(PDFAnalyst, ReadsEveryDigitOfTheOffsetFields) {
    // Offsets that no other object points at: only the table's reading of them matters.
    const int64_t offsets[] = {9876543210, 1234567890, 1000000001, 9999999999, 8000000009,
                               4294967296, 12345678,   90,         7};
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    int n = 4;
    for (int64_t offset : offsets) pdf.Entry(n++, offset);
    pdf.XRef("/Root 1 0 R");
    TPDFAnalyst analyst;
    ASSERT_EQ(LoadMessage(analyst, pdf.Data()), "");
    n = 4;
    for (int64_t offset : offsets) EXPECT_EQ(analyst.Offsets[n++].Offset(), offset) << offset;

    // A field that is not ten digits goes through the general conversion: a sign is a number's,
    // any other byte anywhere in the field makes it no number.
    const std::string field = "9876543210 00000 n";
    const std::string signedField = "+000000012 00000 n";
    // PdfBuilder(pdf) copies the builder, so each Replace starts from the unchanged document. The
    // signed field gives 12.
    ASSERT_EQ(LoadMessage(analyst, PdfBuilder(pdf).Replace(field, signedField).Data()), "");
    EXPECT_EQ(analyst.Offsets[4].Offset(), 12);
    for (size_t at = 0; at < 10; ++at) {
        // '/' and ':' are the bytes just below and above the digits. Each wrong byte, at each of
        // the ten places, is expected to fail the entry as kBadCount.
        for (char wrong : {'/', ':', 'x', ' ', '\xff'}) {
            std::string bad = field;
            bad[at] = wrong;
            TPDFAnalyst refused;
            EXPECT_EQ(LoadMessage(refused, PdfBuilder(pdf).Replace(field, bad).Data()), kBadCount)
                << at << " " << int(wrong);
        }
    }
}

}  // namespace
}  // namespace tamsel
