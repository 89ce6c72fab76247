// The object copier, seen through whole runs: what one object's body becomes in the output.
#include <gtest/gtest.h>

#include "OptimiserFixture.h"

namespace tamsel {
namespace {

using test::PdfBuilder;
using test::TempDir;

// One copier scenario: `in` and `out` are the bodies of input and output object 3, without the
// line feed that OutputBody adds.
struct CopyCase {
    const char* what;
    std::string in;   // body of input object 3
    std::string out;  // body of output object 3
};

// Objects 1 (catalogue), 2 (page tree), 3 (the body under test), 4, 5 (free) and 6. Objects 3, 4
// and 6 are named by the catalogue, so the new numbers are 1, 2, 3, 4 and 5 (for input 6).
PdfBuilder DocumentAround(const std::string& body) {
    // With 5 free and 6 renumbered to 5, a body that names 6 must come out naming 5, and one that
    // names 5 must get null.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra [3 0 R 4 0 R 6 0 R] >>")
        .Object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Object(3, body)
        .Object(4, "<< /Kind /Four >>")
        .Free(5)
        .Object(6, "<< /Kind /Six >>")
        .XRef("/Root 1 0 R");
    return b;
}

class CopierCases : public testing::TestWithParam<CopyCase> {};

TEST_P(CopierCases, CopiesTheBody) {
    const CopyCase& c = GetParam();
    TempDir dir;
    const test::RunOutcome run = test::Optimise(dir, DocumentAround(c.in));
    ASSERT_EQ(run.error, "") << c.what;
    // Every case also checks that input object 6 arrives as output object 5 unchanged.
    EXPECT_EQ(test::OutputBody(run.output, 3), c.out + "\n") << c.what;
    EXPECT_EQ(test::OutputBody(run.output, 5), "<< /Kind /Six >>\n");
}

// Reference cases: only an unsigned integer of digits followed by an integer and R is renumbered.
// The generation becomes 0, and numbers past 6 and references hidden in strings are left alone.
// Comment cases: a dropped comment takes its preceding blank and line feed, unless a line break
// must stay to keep two tokens apart. In the "never read as tokens" case, "% 6 0 R (x\n4 0 R" is
// 10 + 1 + 5 = 16 bytes, exactly the /Length.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CopierCases,
    testing::Values(
        CopyCase{"reference over lines with another generation", "<< /A 6\n3\nR >>",
                 "<< /A 5 0 R >>"},
        CopyCase{"white space before a reference stays, none is added", "[6 0 R/X  4 0 R]",
                 "[5 0 R/X  4 0 R]"},
        CopyCase{"a single integer", "42", "42"},
        CopyCase{"an array of two integers", "[1 2]", "[1 2]"},
        CopyCase{"numbers not followed by an integer and R", "[0 0 595 842]", "[0 0 595 842]"},
        CopyCase{"zero, signs and points never start a reference",
                 "[+6 0 R -6 0 R .6 0 R 0 0 R 00 0 R]", "[+6 0 R -6 0 R .6 0 R 0 0 R 00 0 R]"},
        CopyCase{"leading zeros start a reference", "[06 0 R 006 00 R]", "[5 0 R 5 0 R]"},
        CopyCase{"a number beyond the object count passes unchanged", "[99 0 R 7 0 R]",
                 "[99 0 R 7 0 R]"},
        CopyCase{"a reference to a free entry becomes null", "<< /A 5 0 R /B [5 0 R] >>",
                 "<< /A null /B [null] >>"},
        CopyCase{"comments between the parts of a reference", "[6 0 % note\nR 6 % a\n 0 % b\n R]",
                 "[5 0 R 5 0 R]"},
        CopyCase{"a tab before a reference", "<< /Font\t6 0 R >>", "<< /Font\t5 0 R >>"},
        CopyCase{"a comment goes with the blank before it and its line feed",
                 "<< /A 1 % c\n/B 2 >>", "<< /A 1/B 2 >>"},
        CopyCase{"with CR LF the LF stays", "<< /A 1 % c\r\n/B 2 >>", "<< /A 1\n/B 2 >>"},
        CopyCase{"a dropped comment never joins two numbers", "[12%c\n0 4%c\rtrue]",
                 "[12\n0 4\ntrue]"},
        CopyCase{"a dropped comment never joins a number and a keyword", "[1 %a\n%b\ntrue]",
                 "[1\ntrue]"},
        CopyCase{"a comment that follows the header is dropped", "% about\n<< /A 6 0 R >>",
                 "<< /A 5 0 R >>"},
        CopyCase{"strings are copied untouched", "[(a (b) % 6 0 R) 6 0 R]",
                 "[(a (b) % 6 0 R) 5 0 R]"},
        CopyCase{"a metadata reference is dropped with the blank before it",
                 "<< /Metadata 6 0 R /X 1 >>", "<< /X 1 >>"},
        CopyCase{"a metadata reference written over a comment", "<< /A 1 /Metadata 6 % c\n0 R>>",
                 "<< /A 1>>"},
        CopyCase{"/Metadata as a value stays",
                 "<< /Type /Metadata /Subtype /XML /Length 3 >>\nstream\nR R\nendstream",
                 "<< /Type /Metadata /Subtype /XML /Length 3 >>\nstream\nR R\nendstream"},
        CopyCase{"/Metadata with a direct value stays", "<< /Metadata << /A 6 0 R >> >>",
                 "<< /Metadata << /A 5 0 R >> >>"},
        CopyCase{"stream data is never read as tokens",
                 "<< /Length 16 >>\nstream\n% 6 0 R (x\n4 0 R\nendstream",
                 "<< /Length 16 >>\nstream\n% 6 0 R (x\n4 0 R\nendstream"},
        CopyCase{"CR LF after stream", "<< /Length 3 >>\nstream\r\n6 0\r\nendstream",
                 "<< /Length 3 >>\nstream\r\n6 0\r\nendstream"},
        CopyCase{"stream data directly before endstream", "<< /Length 3 >>\nstream\nabcendstream",
                 "<< /Length 3 >>\nstream\nabcendstream"}),
    [](const testing::TestParamInfo<CopyCase>& info) {
        // Test names may hold only letters, digits and underscores, so cases are named by index
        // rather than by `what`.
        return "Case" + std::to_string(info.index);
    });

TEST(TamselCopier, IndirectLengthIsReadAndRenumbered) {
    TempDir dir;
    PdfBuilder b;
    // Object 3 is named by nothing, so it is dropped and 4, 5 and 6 become 3, 4 and 5. The
    // stream's 6 bytes "(((%%%" can be cut only by following the /Length reference to object 6.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
        .Object(3, "<< /Unused true >>")
        .Object(4, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>")
        .Object(5, "<< /Length 6 0 R >>\nstream\n(((%%%\nendstream")
        .Object(6, "6")
        .XRef("/Root 1 0 R");
    const test::RunOutcome run = test::Optimise(dir, b);
    ASSERT_EQ(run.error, "");
    // The data passes untouched despite its unbalanced parentheses and percent signs, and the
    // reference now points at the renumbered length object.
    EXPECT_EQ(test::OutputBody(run.output, 4), "<< /Length 5 0 R >>\nstream\n(((%%%\nendstream\n");
    EXPECT_EQ(test::OutputBody(run.output, 5), "6\n");
    EXPECT_EQ(run.result.UnusedObjects, 1);
}

TEST(TamselCopier, MetadataOfImagesAndPagesStaysAsObjectsButLosesItsKey) {
    // Every "/Metadata" key with a reference goes; the streams it named still survive, and
    // their own /Type /Metadata is kept.
    TempDir dir;
    PdfBuilder b;
    // The catalogue's stream 5 is named only by its /Metadata key; the page's stream 4 is named
    // only by the page's key.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /Metadata 4 0 R >>")
        .Object(4, "<< /Type /Metadata /Length 2 >>\nstream\nab\nendstream")
        .Object(5, "<< /Type /Metadata /Length 2 >>\nstream\ncd\nendstream")
        .XRef("/Root 1 0 R");
    const test::RunOutcome run = test::Optimise(dir, b);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(test::OutputBody(run.output, 1), "<< /Type /Catalog /Pages 2 0 R >>\n");
    EXPECT_EQ(test::OutputBody(run.output, 3), "<< /Type /Page /Parent 2 0 R >>\n");
    EXPECT_EQ(test::OutputBody(run.output, 4),
              "<< /Type /Metadata /Length 2 >>\nstream\nab\nendstream\n");
    // Stream 5's data "cd" must be gone entirely, while stream 4 stays in place as object 4.
    EXPECT_EQ(run.output.find("cd"), std::string::npos);
    EXPECT_TRUE(run.result.MetadataRemoved);
}

TEST(TamselCopier, MetadataStreamNamedUnderAnotherKeyStays) {
    // The catalogue's /Metadata goes; the stream stays for the key that still needs it. A
    // "/Metadata" key elsewhere (a page's) does not keep it.
    for (const char* page : {"/Copy 3 0 R", "/Metadata 3 0 R"}) {
        TempDir dir;
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
            .Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
            .Object(3, "<< /Length 0 >>\nstream\n\nendstream")
            .Object(4, std::string("<< /Type /Page /Parent 2 0 R ") + page + " >>")
            .XRef("/Root 1 0 R");
        const test::RunOutcome run = test::Optimise(dir, b);
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(test::OutputBody(run.output, 1), "<< /Type /Catalog /Pages 2 0 R >>\n");
        const bool kept = std::string(page) == "/Copy 3 0 R";
        EXPECT_EQ(test::OutputBody(run.output, kept ? 4 : 3),
                  kept ? "<< /Type /Page /Parent 2 0 R /Copy 3 0 R >>\n"
                       : "<< /Type /Page /Parent 2 0 R >>\n");
        // Dropped keys vanish outright rather than turning into null.
        EXPECT_EQ(run.output.find("null"), std::string::npos);
    }
}

}  // namespace
}  // namespace tamsel
