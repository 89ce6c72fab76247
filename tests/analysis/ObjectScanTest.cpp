/*
 * Tests for the object scanner and the integer readers, each over a small document built and
 * loaded by the Document fixture. A test seeks the reader's own file to an object, then runs Scan
 * with a Recorder handler or with key actions, and checks the tokens, kinds, marks, /Length values
 * and stream data ranges. The reader and the test read the same stream, so a seek decides where
 * Scan starts, and Scan leaves the position where it stopped.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "StreamFixture.h"
#include "analysis/ObjectReader.h"
#include "analysis/ObjectScan.h"
#include "analysis/PDFAnalyst.h"
#include "analysis/TokenReader.h"
#include "platform/Exceptions.h"

namespace tamsel {
namespace {

using test::LoadedDocument;
using test::PdfBuilder;

// A loaded one-page document with extra objects from 10 on.
struct Document {
    // Objects 1 to 3 form a one-page document; the extras follow in ascending number, as the map
    // keeps them, and the reader is built only after Load over the analysed result.
    explicit Document(const std::map<int, std::string>& extra) {
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Object(3, "<< /Type /Page /Parent 2 0 R >>");
        for (const auto& [n, body] : extra) pdf.Object(n, body);
        pdf.XRef("/Root 1 0 R");
        files.Load(analyst, pdf.Data());
        reader = std::make_unique<TObjectReader>(analyst);
    }
    // At, AtText and Scan all use this one stream, so a test's Seek is where the next scan begins.
    TFileStream& In() { return reader->File(); }
    // Positions the reader's file at the start of object n's text ("n 0 obj").
    TFileStream& At(int n) {
        In().Seek(pdf.OffsetOf(n));
        return In();
    }
    // Positions the reader's file on the first `text` inside object n.
    TFileStream& AtText(int n, const std::string& text) {
        // The search starts at object n's offset, so it finds the first occurrence at or after
        // that object's start.
        const size_t at = pdf.Data().find(text, static_cast<size_t>(pdf.OffsetOf(n)));
        In().Seek(static_cast<int64_t>(at));
        return In();
    }
    void Scan(TScanHandler& handler) { reader->Scan(In(), handler); }
    void Scan(std::initializer_list<TScanKey> keys) { reader->Scan(In(), keys); }

    PdfBuilder pdf;
    LoadedDocument files;
    TPDFAnalyst analyst;
    std::unique_ptr<TObjectReader> reader;
};

// Holds a copy of each event's fields, so they can be checked after the scan returns.
struct Report {
    TScanToken kind;
    std::string token;
    int64_t mark;
    int64_t lengthBefore;
    int32_t target;
    TStreamData data;
};

class Recorder : public TScanHandler {
  public:
    // Returns false only when stopAt is set and equals the token; an empty stopAt never stops the
    // scan.
    bool OnToken(const TScanEvent& event) override {
        reports.push_back(
            {event.Kind, event.Token, event.Mark, event.LengthBefore, event.Target, event.Data});
        return stopAt.empty() || event.Token != stopAt;
    }
    std::vector<std::string> Tokens() const {
        std::vector<std::string> tokens;
        for (const Report& r : reports) tokens.push_back(r.token);
        return tokens;
    }
    std::vector<Report> reports;
    std::string stopAt;
};

using Tokens = std::vector<std::string>;

TEST(ScanObjectBody, PassesOverCommentsStringsAndStreamData) {
    Document doc({{10,
                   "<< /Length 12 /T (endobj (x) endobj) >> % endobj\nstream\r\n"
                   "endobj stuff\nendstream"},
                  {11, "<< /Length 20 0 R >>\nstream\nendobj 0 R x\nendstream"},
                  {20, "12"}});
    Recorder recorder;
    doc.At(10);
    doc.Scan(recorder);
    // Each of the string, the comment and the stream data is one report: "(" for the whole string
    // "(endobj (x) endobj)", "%" for the comment, and "stream" for the 12 bytes of "endobj stuff".
    // So none of the endobj inside them ends the object.
    EXPECT_EQ(recorder.Tokens(), (Tokens{"10", "0", "obj", "<", "<", "/Length", "12", "/T", "(",
                                         ">", ">", "%", "stream", "endstream", "endobj"}));
    EXPECT_EQ(recorder.reports[5].kind, TScanToken::Length);
    EXPECT_EQ(recorder.reports[8].kind, TScanToken::String);
    EXPECT_EQ(recorder.reports[11].kind, TScanToken::Comment);
    EXPECT_EQ(recorder.reports[12].kind, TScanToken::StreamData);
    EXPECT_EQ(recorder.reports.back().kind, TScanToken::EndObj);
    EXPECT_EQ(recorder.reports[3].kind, TScanToken::Other);

    // The length given by reference is read from object 20.
    Recorder indirect;
    doc.At(11);
    doc.Scan(indirect);
    // A reference is one report, with the number it names; the one after /Length comes with
    // that length's value, and nothing else does.
    EXPECT_EQ(indirect.Tokens(), (Tokens{"11", "0", "obj", "<", "<", "/Length", "20", ">", ">",
                                         "stream", "endstream", "endobj"}));
    // The data "endobj 0 R x" is 12 bytes, which is the value object 20 holds.
    EXPECT_EQ(indirect.reports[6].kind, TScanToken::Reference);
    EXPECT_EQ(indirect.reports[6].target, 20);
    EXPECT_EQ(indirect.reports[6].lengthBefore, 12);
    EXPECT_EQ(indirect.reports[7].lengthBefore, 0);
    EXPECT_EQ(indirect.reports[9].data.Length, 12);
}

TEST(ScanObjectBody, MarksBeginBeforeTheWhiteSpaceOfEachToken) {
    Document doc({{10, "<< /A  1 >>"}});
    Recorder recorder;
    const int64_t start = doc.pdf.OffsetOf(10);
    doc.At(10);
    doc.Scan(recorder);
    // The first "<" is marked at start+8, the line end after "obj". "1" is marked at body+5
    // because both spaces before it count, and the second ">" at body+10 has no white space before
    // it.
    const int64_t body = start + 9;  // "10 0 obj\n"
    std::vector<int64_t> marks;
    for (const Report& r : recorder.reports) marks.push_back(r.mark);
    EXPECT_EQ(marks, (std::vector<int64_t>{start, start + 2, start + 4, start + 8, body + 1,
                                           body + 2, body + 5, body + 8, body + 10, body + 11}));
}

TEST(ScanObjectBody, SkipsTheLineEndAfterStreamAsItStands) {
    // "stream" then CR LF, LF, or CR alone, as every reader takes them. The data "ABCDE" is 5
    // bytes; the token after the data tells where the scan went on.
    struct Case {
        std::string lineEnd;
        std::string next;
    } cases[] = {{"\r\n", "endstream"}, {"\n", "endstream"}, {"\r", "endstream"}};
    for (const Case& c : cases) {
        Document doc({{10, "<< /Length 5 >>\nstream" + c.lineEnd + "ABCDE" + "endstream"}});
        Recorder recorder;
        doc.At(10);
        doc.Scan(recorder);
        const Tokens tokens = recorder.Tokens();
        ASSERT_GE(tokens.size(), 3u);
        // The list ends "stream", "endstream", "endobj", so the token before last shows where the
        // scan went on after the data.
        EXPECT_EQ(tokens[tokens.size() - 2], c.next) << int(c.lineEnd.back());
        // The data's place comes with the report, as a value.
        const TStreamData& data = recorder.reports[tokens.size() - 3].data;
        EXPECT_EQ(data.Start, static_cast<int64_t>(doc.pdf.Data().find("ABCDE")));
        EXPECT_EQ(data.Length, 5);
        // Only a lone CR is flagged; CR LF and LF alone are both taken as the full line end.
        EXPECT_EQ(data.AfterLoneCR, c.lineEnd == "\r");
        EXPECT_FALSE(data.Cut);
    }
}

TEST(ScanObjectBody, EndsWhatEverTheLengthSays) {
    // A negative length counts as 0, so the scan cannot step back onto its own "stream".
    for (const char* length : {"-9", "-2147483648", "0", "x"}) {
        Document doc({{10, std::string("<< /Length ") + length + " >>\nstream\nab\nendstream"}});
        Recorder recorder;
        doc.At(10);
        doc.Scan(recorder);
        // With a length of 0, from "0", "x", or a negative number including INT_MIN, the data is
        // empty and the scan tokenises "ab" as an ordinary token.
        const Tokens tokens = recorder.Tokens();
        EXPECT_EQ(Tokens(tokens.end() - 4, tokens.end()),
                  (Tokens{"stream", "ab", "endstream", "endobj"}))
            << length;
    }
    // A length past the end of the file ends at the stream's endstream, as other readers read
    // it; without one, the scan ends with the read error.
    Document doc({{10, "<< /Length 99999 >>\nstream\nab\nendstream"}});
    Recorder recorder;
    doc.At(10);
    doc.Scan(recorder);
    const Report& data = recorder.reports[recorder.reports.size() - 3];
    ASSERT_EQ(data.kind, TScanToken::StreamData);
    EXPECT_EQ(data.data.Length, 2);
    // 99999 bytes run past the file, so the data is cut to the 2 bytes of "ab" before the line end
    // of endstream.
    EXPECT_TRUE(data.data.Cut);
    EXPECT_EQ(data.data.Start, static_cast<int64_t>(doc.pdf.Data().find("ab\nendstream")));
    Document unended({{10, "<< /Length 99999 >>\nstream\nab\n"}});
    unended.At(10);
    // The same recorder is reused here; only the exception matters.
    EXPECT_THROW(unended.Scan(recorder), EReadError);
}

TEST(ScanObjectBody, StopsWhenTheHandlerSaysSoAndContinuesWhereItLeavesTheStream) {
    Document doc({{10, "<< /A /B /C /D >>"}});
    Recorder recorder;
    recorder.stopAt = "/B";
    doc.At(10);
    doc.Scan(recorder);
    EXPECT_EQ(recorder.Tokens().back(), "/B");
    // Scan returns with the stream just after "/B", so the next token read is "/C".
    EXPECT_EQ(ReadToken(doc.In()), "/C");

    // A handler that reads on: the token after /A is consumed by it and never reported.
    class Skipper : public Recorder {
      public:
        explicit Skipper(TFileStream& s) : stream(s) {}
        bool OnToken(const TScanEvent& event) override {
            Recorder::OnToken(event);
            // The handler reads from the scan's own stream, so the scan goes on after the consumed
            // token: "/B" never appears.
            if (event.Token == "/A") ReadToken(stream);
            return true;
        }
        TFileStream& stream;
    };
    Skipper skipper(doc.In());
    doc.At(10);
    doc.Scan(skipper);
    EXPECT_EQ(skipper.Tokens(),
              (Tokens{"10", "0", "obj", "<", "<", "/A", "/C", "/D", ">", ">", "endobj"}));
}

TEST(ScanObjectBody, RunsTheActionsOfTheCallersKeys) {
    Document doc({{10, "<< /A 1 /B 2 (/A) % /A\n /A 3 /C 4 /A 5 >>"}});
    std::vector<std::string> values;
    doc.At(10);
    doc.Scan({
        {"/A",
         [&] {
             values.push_back(ReadToken(doc.In()));
             return true;
         }},
        {"/C", [&] { return false; }},
    });
    // The /A inside "(/A)" and after "%" are not matched. The /C action returns false, so the scan
    // stops before "4" and never reaches "/A 5".
    EXPECT_EQ(values, (Tokens{"1", "3"}));
    EXPECT_EQ(ReadToken(doc.In()), "4");
}

TEST(ScanObjectBody, RaisesTheReadErrorWhenEndobjIsMissing) {
    Document doc({});
    // The scan starts ten bytes before the end of the file and meets no endobj before the end, so
    // it raises EReadError.
    doc.In().Seek(doc.pdf.Size() - 10);
    Recorder recorder;
    EXPECT_THROW(doc.Scan(recorder), EReadError);
}

TEST(ReadObjectInteger, TakesTheFirstTokenThatBeginsWithANonZeroDigit) {
    struct Case {
        std::string body;
        int32_t value;
    } cases[] = {
        {"345", 345},       {"0", 0},         {"-5 7", 7},  {"+5", 0},
        {"[0 12]", 12},     {"% 99\n42", 42}, {"/N 5", 5},  {"12abc", 0},
        {"99999999999", 0}, {"(7) 8", 8},     {"<< >>", 0},
    };
    std::map<int, std::string> objects;
    for (size_t i = 0; i < std::size(cases); ++i) objects[int(10 + i)] = cases[i].body;
    Document doc(objects);
    for (size_t i = 0; i < std::size(cases); ++i) {
        doc.In().Seek(7);
        EXPECT_EQ(doc.reader->ReadObjectInteger(int32_t(10 + i)), cases[i].value) << cases[i].body;
        // The position is restored to 7 after each read.
        EXPECT_EQ(doc.In().Position(), 7);
    }
}

TEST(ReadIntegerValue, ReadsDirectAndIndirectIntegers) {
    Document doc({{10, "57"},
                  {11,
                   "<< /Length 345/Filter/FlateDecode /Count 3>> /R 10 0 R /Bad 90 0 R "
                   "/Neg -4 /Big 3000000000 /Real 2.5 /Name /X /G 10 -1 R >>"},
                  {12, "<< /Last 10 0 R"}});
    struct Case {
        const char* key;
        int32_t value;
    } cases[] = {{"/Length", 345}, {"/Count", 3}, {"/R", 57},   {"/Bad", 0}, {"/Neg", -4},
                 {"/Big", 0},      {"/Real", 0},  {"/Name", 0}, {"/G", 10}};
    for (const Case& c : cases) {
        TFileStream& stream = doc.AtText(11, c.key);
        // Reads the key, so the value is the next token; the read must leave the position
        // unchanged.
        ReadToken(stream);
        const int64_t position = stream.Position();
        EXPECT_EQ(doc.reader->ReadIntegerValue(stream), c.value) << c.key;
        EXPECT_EQ(stream.Position(), position) << c.key;
    }
    // At the end of the file the reading fails: the value is 0 and the position comes back.
    TFileStream& stream = doc.In();
    // Three bytes before the end no value can be read.
    stream.Seek(doc.pdf.Size() - 3);
    EXPECT_EQ(doc.reader->ReadIntegerValue(stream), 0);
    EXPECT_EQ(stream.Position(), doc.pdf.Size() - 3);
}

TEST(ReadIntegerValue, GivesZeroForAnObjectThatNoSectionListed) {
    PdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 5 0 R >>")
        .Object(3, "<< /Type /Page >>")
        .Object(6, "<< >>")
        .XRef("/Root 1 0 R", {{0, 4}, {6, 1}});
    LoadedDocument files;
    TPDFAnalyst analyst;
    files.Load(analyst, pdf.Data());
    EXPECT_EQ(analyst.PageCount, 0);
}

}  // namespace
}  // namespace tamsel
