// Rendering one object against a plan given by the test: what the plan says is what the output
// becomes, and the facts that come back place the stream's data in what was written.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "../analysis/StreamFixture.h"
#include "analysis/ObjectReader.h"
#include "analysis/PDFAnalyst.h"
#include "optimiser/ObjectRenderer.h"
#include "platform/Exceptions.h"
#include "support/PdfBuilder.h"

namespace tamsel {
namespace {

// A render plan whose every answer comes from public fields that a case sets. By default, input
// objects 1, 2 and 3 keep their numbers, 4 becomes 7 and 5 becomes 9. Object 6 has no entry, so
// references to it have no new number.
class TablePlan final : public TRenderPlan {
  public:
    // A number missing from the table gives -1. The first case shows the renderer writing such a
    // reference as null: "6 0 R" becomes "null".
    int32_t NewNumber(int32_t n) const override {
        const auto found = numbers.find(n);
        return found == numbers.end() ? -1 : found->second;
    }
    bool IsBrokenEntry(int32_t n) const override { return n == broken; }
    // True only when the case turns directLengths on, the length is positive and the target has a
    // new number. For example, "/Length 5 0 R" points at object 5, which holds 5, so it is written
    // as "/Length 5".
    bool WritesLengthDirectly(int32_t target, int32_t length) const override {
        return directLengths && length > 0 && numbers.count(target) != 0;
    }
    bool KeepsMetadata() const override { return keepsMetadata; }
    bool CompactsHexStrings() const override { return compactsHex; }
    // Only cutObject has a cut length; every other object gets nullopt and keeps its own /Length.
    std::optional<int64_t> CutLength(int32_t n) const override {
        return n == cutObject ? std::optional<int64_t>(cutLength) : std::nullopt;
    }
    bool ConvertsFont(int32_t n) const override { return n == convertedFont; }

    std::map<int32_t, int32_t> numbers{{1, 1}, {2, 2}, {3, 3}, {4, 7}, {5, 9}};
    // -1 matches none of the document's objects, which are numbered from 1 to 6, so by default no
    // entry is broken.
    int32_t broken = -1;
    bool directLengths = false;
    bool keepsMetadata = false;
    bool compactsHex = false;
    int32_t cutObject = -1;
    int64_t cutLength = 0;
    int32_t convertedFont = -1;
};

// Objects 1 to 6, `body` as object 3, object 5 holding 5, loaded into an analyst.
struct Document {
    // Object 5's body is the integer 5, so a "/Length 5 0 R" in `body` resolves to the five bytes
    // of "abcde".
    explicit Document(const std::string& body) {
        test::PdfBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
            .Object(3, body)
            .Object(4, "<< >>")
            .Object(5, "5")
            .Object(6, "<< >>")
            .XRef("/Root 1 0 R");
        files.Load(analyst, pdf.Data());
    }
    test::LoadedDocument files;
    TPDFAnalyst analyst;
};

// Each case renders input object 3 as output object 12. `plan` changes the TablePlan defaults
// before rendering.
struct RenderCase {
    const char* what;
    std::string body;  // of input object 3
    // A plain function pointer, so each case's lambda must capture nothing.
    void (*plan)(TablePlan&);
    std::string out;  // output object 12
};

const RenderCase kCases[] = {
    {"references take the plan's numbers; one without a number becomes null",
     "<< /A 4 0 R /B [5 0 R 6 0 R] >>", [](TablePlan&) {}, "<< /A 7 0 R /B [9 0 R null] >>"},
    {"the catalogue's metadata reference goes, unless the plan keeps it",
     "<< /Metadata 4 0 R /Type /Metadata >>", [](TablePlan&) {}, "<< /Type /Metadata >>"},
    {"a kept metadata reference is renumbered", "<< /Metadata 4 0 R >>",
     [](TablePlan& p) { p.keepsMetadata = true; }, "<< /Metadata 7 0 R >>"},
    {"comments go; one that separated two numbers leaves a line feed", "[12% c\n0 % d\n]",
     [](TablePlan&) {}, "[12\n0]"},
    {"a /Length by reference is written as its number when the plan says so",
     "<< /Length 5 0 R >>\nstream\nabcde\nendstream", [](TablePlan& p) { p.directLengths = true; },
     "<< /Length 5 >>\nstream\nabcde\nendstream"},
    {"a cut /Length is written as the plan's length",
     "<< /Length 900 >>\nstream\r\nabcde\nendstream",
     [](TablePlan& p) {
         // CutLength(3) then returns 5, so "/Length 900" is written as "/Length 5". The "\r\n"
         // after "stream" is kept as it came.
         p.cutObject = 3;
         p.cutLength = 5;
     },
     "<< /Length 5 >>\nstream\r\nabcde\nendstream"},
    {"hexadecimal strings keep their white space unless the plan compacts them",
     "[/Indexed /DeviceRGB 1 <00 00 00\n FF ff\rFF>]", [](TablePlan&) {},
     "[/Indexed /DeviceRGB 1 <00 00 00\n FF ff\rFF>]"},
    {"compacted hexadecimal strings (the white space before them goes too); dictionaries, "
     "names and strings stay",
     "<< /P <00 0a\n\tFF> /Q < > /R << >> /V <<\n/S <AB> /T (< 1 2 >) >> /U [<1 2> <3 4>] >>",
     [](TablePlan& p) { p.compactsHex = true; },
     "<< /P<000aFF> /Q<> /R << >> /V <<\n/S <AB> /T (< 1 2 >) >> /U [<12><34>] >>"},
    {"what is no whole hexadecimal string stays", "[<0A 0B G> <1 (x)>]",
     [](TablePlan& p) { p.compactsHex = true; }, "[<0A 0B G> <1 (x)>]"},
    {"/FontFile becomes /FontFile3 where it names a converted font, and only there",
     "<< /FontFile 4 0 R /X [/FontFile 5 0 R] /FontFile2 4 0 R /F /FontFile /G 4 0 R >>",
     [](TablePlan& p) { p.convertedFont = 4; },
     "<< /FontFile3 7 0 R /X [/FontFile 9 0 R] /FontFile2 7 0 R /F /FontFile /G 7 0 R >>"},
};

TEST(RenderObject, WritesWhatThePlanSays) {
    for (const RenderCase& c : kCases) {
        Document doc(c.body);
        TObjectReader reader(doc.analyst);
        TablePlan plan;
        // The case must adjust the plan before RenderObject consults it.
        c.plan(plan);
        auto sink = TFileStream::CreateInMemory("sink");
        // The four bytes of "head" make the sink's offsets differ from the object's. This is why
        // the data check below adds 4.
        sink->Write(std::string("head"));
        const TRenderedObject facts = RenderObject(reader, plan, 3, 12, *sink);
        const std::string written = sink->TakeMemory();
        EXPECT_EQ(written, "head12 0 obj\n" + c.out + "\nendobj\n") << c.what;
        // A case counts as a stream exactly when its expected output holds "abcde". Every other
        // case must report IsStream false.
        const size_t data = c.out.find("abcde");
        EXPECT_EQ(facts.IsStream, data != std::string::npos) << c.what;
        if (facts.IsStream) {
            // The data's place counts from the object's first byte, not the sink's.
            EXPECT_EQ(written.substr(4 + static_cast<size_t>(facts.DataStart),
                                     static_cast<size_t>(facts.DataLength)),
                      "abcde")
                << c.what;
        }
    }
}

TEST(RenderObject, RefusesAReferenceToABrokenEntryAndAnObjectThatIsNotThere) {
    Document doc("[6 0 R]");
    TObjectReader reader(doc.analyst);
    TablePlan plan;
    plan.broken = 6;
    auto sink = TFileStream::CreateInMemory("sink");
    // Object 3 holds "[6 0 R]" and the plan marks entry 6 as broken.
    EXPECT_THROW(RenderObject(reader, plan, 3, 1, *sink), Exception);
    // The document has no object 7.
    EXPECT_THROW(RenderObject(reader, plan, 7, 1, *sink), Exception);
}

}  // namespace
}  // namespace tamsel
