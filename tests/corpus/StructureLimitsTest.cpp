// Inputs built to make a walk or a scan run away: long reference chains, deep nesting, deep page
// trees, loops in the page tree and the section chain, lengths that point backwards or at
// themselves, thousands of sections. Every one must end, without exhausting the stack, either
// with an output or with a refusal that carries a message, and leave nothing else behind.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>

#include "HostileInput.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {
namespace {

// Catalogue 1 (with `extra` entries), page tree 2, page 3.
PdfBuilder Document(const std::string& extra = "") {
    // The builder holds no cross-reference section yet; each case adds its objects and calls XRef
    // itself.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + extra + ">>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    return b;
}

// The reserve lets hundreds of thousands of pieces be appended without regrowth; zero times gives
// an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Object streams 10, 12, 14 … whose /Length each names the integer held by the next one, so
// that decoding one needs the next, `links` deep. The first holds the catalogue, the page tree
// and the page; the others one integer each: the length of the stream before.
std::string ObjectStreamLengthChain(int links) {
    // data is the header followed by the bodies; count becomes /N and first becomes /First, the
    // offset where the bodies start.
    struct Contents {
        std::string data;
        size_t count = 0;
        size_t first = 0;
    };
    PdfBuilder b("1.5");
    std::vector<Contents> streams;
    for (int k = 0; k < links; ++k) {
        // Containers take even numbers 10, 12, 14…, and the integer each holds takes the odd
        // number after it, so numbers never collide.
        const int container = 10 + 2 * k;
        std::vector<std::pair<int, std::string>> objects;
        if (k == 0) {
            objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}};
        } else {
            // Stream k holds the byte size of stream k-1's data. For example, stream 12 holds
            // object 13, the size of stream 10's data, and stream 10's /Length is 13 0 R.
            objects = {{container + 1, std::to_string(streams.back().data.size())}};
        }
        std::string header;
        std::string bodies;
        for (size_t i = 0; i < objects.size(); ++i) {
            // Each pair gives the object number and the offset of its body from /First. The
            // catalogue body plus newline is 34 bytes, so the header reads "1 0 2 34 3 …".
            header += std::to_string(objects[i].first) + " " + std::to_string(bodies.size()) + " ";
            bodies += objects[i].second + "\n";
            b.CompressedEntry(objects[i].first, container, static_cast<int>(i));
        }
        // first is the header's size because the bodies follow it directly.
        streams.push_back({header + bodies, objects.size(), header.size()});
    }
    // The containers are written only once all contents are known. Every stream but the last gets
    // an indirect length, and the last states its size directly, which ends the chain. With 3
    // links: 10 → 13 0 R, 12 → 15 0 R, 14 direct.
    for (int k = 0; k < links; ++k) {
        const Contents& stream = streams[static_cast<size_t>(k)];
        const int container = 10 + 2 * k;
        const std::string length = k + 1 < links ? std::to_string(container + 3) + " 0 R"
                                                 : std::to_string(stream.data.size());
        // The container's offset is taken before Raw appends it, so the entry points at its "obj"
        // line.
        b.Entry(container, b.Size());
        // /Length counts only the data; the newline before endstream lies outside it.
        b.Raw(std::to_string(container) + " 0 obj\n<< /Type /ObjStm /N " +
              std::to_string(stream.count) + " /First " + std::to_string(stream.first) +
              " /Length " + length + " >>\nstream\n" + stream.data + "\nendstream\nendobj\n");
    }
    // The cross-reference stream takes the even number after the last container, for example 16
    // for 3 links.
    return b.XRefStream(10 + 2 * links, "/Root 1 0 R").Data();
}

// Valid files must be optimised; files that would lead to a wrong output must be refused; for
// the rest either answer is sound.
enum class Expect { Output, Refusal, Either };

// make builds the bytes lazily, so only the case being run has its file built; name becomes the
// test name below.
struct LimitCase {
    const char* name;
    std::function<std::string()> make;
    Expect expect;
};

const LimitCase kCases[] = {
    {"reference chain of 100000 objects",
     [] {
         PdfBuilder b = Document("/Chain 4 0 R ");
         // Objects 4 to 100003 each name the next one, and object 100004 is null, which ends the
         // chain.
         const int last = 4 + 100000;
         for (int n = 4; n < last; ++n) {
             b.Object(n, "<< /Next " + std::to_string(n + 1) + " 0 R >>");
         }
         return b.Object(last, "null").XRef("/Root 1 0 R").Data();
     },
     Expect::Output},
    {"object streams whose lengths chain through 10000 others",
     [] { return ObjectStreamLengthChain(10000); }, Expect::Refusal},
    {"object streams whose lengths chain through 200000 others",
     [] { return ObjectStreamLengthChain(200000); }, Expect::Refusal},
    {"object streams whose lengths chain through 5 others",
     [] { return ObjectStreamLengthChain(5); }, Expect::Output},
    {"a page whose parents climb 100000 levels",
     [] {
         PdfBuilder b;
         const int depth = 100000;
         // The page has no MediaBox; only the topmost of the 100000 ancestors above tree root 2
         // has one, so inheriting it climbs the whole chain.
         b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
             .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>")
             .Object(3, "<< /Type /Page /Parent 2 0 R >>");
         for (int n = 4; n < 4 + depth; ++n) {
             b.Object(n, "<< /Type /Pages /Parent " + std::to_string(n + 1) + " 0 R >>");
         }
         b.Object(4 + depth, "<< /Type /Pages /MediaBox [0 0 300 300] >>");
         return b.XRef("/Root 1 0 R").Data();
     },
     Expect::Output},
    {"20000 cross-reference streams",
     [] {
         PdfBuilder b = Document();
         // The first section ends in cross-reference stream 4. Each round rewrites object 5 and
         // adds stream 6+i, giving 20001 sections that are each a stream.
         b.XRefStream(4, "/Root 1 0 R");
         for (int i = 0; i < 20000; ++i) {
             b.Object(5, "<< /V " + std::to_string(i) + " >>").XRefStream(6 + i, "/Root 1 0 R");
         }
         return b.Data();
     },
     Expect::Output},
    {"arrays nested 200000 deep",
     [] {
         return Document("/Deep " + Repeat("[", 200000) + Repeat("]", 200000) + " ")
             .XRef("/Root 1 0 R")
             .Data();
     },
     Expect::Output},
    {"dictionaries nested 100000 deep",
     [] {
         return Document("/Deep " + Repeat("<< /A ", 100000) + Repeat(">>", 100000) + " ")
             .XRef("/Root 1 0 R")
             .Data();
     },
     Expect::Output},
    {"parentheses nested 200000 deep",
     [] {
         // Balanced parentheses stay inside a literal string, so this is a single string token
         // nested 200000 deep.
         return Document("/S " + Repeat("(", 200000) + Repeat(")", 200000) + " ")
             .XRef("/Root 1 0 R")
             .Data();
     },
     Expect::Output},
    {"page tree 50000 levels deep",
     [] {
         PdfBuilder b;
         const int depth = 50000;
         b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
         // Objects 2 to 50001 each hold the next as their only kid, and every one but root 2 names
         // the one before as its parent.
         for (int n = 2; n < 2 + depth; ++n) {
             std::string parent = n > 2 ? "/Parent " + std::to_string(n - 1) + " 0 R " : "";
             b.Object(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 " +
                             parent + ">>");
         }
         b.Object(2 + depth, "<< /Type /Page /Parent " + std::to_string(1 + depth) +
                                 " 0 R /MediaBox [0 0 200 200] >>");
         return b.XRef("/Root 1 0 R").Data();
     },
     Expect::Output},
    {"page tree whose kids loop back",
     [] {
         PdfBuilder b;
         // Node 4 lists both 2 and itself as kids, so a descent without a visited check never
         // ends; /Count 1 although no page exists.
         b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
             .Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>")
             .Object(4, "<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 1 /Parent 2 0 R >>");
         return b.XRef("/Root 1 0 R").Data();
     },
     Expect::Either},
    {"page whose parents loop",
     [] {
         PdfBuilder b;
         // A climb from page 3 for inherited attributes goes 2 → 4 → 2…, and the page has no
         // MediaBox of its own.
         b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
             .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>")
             .Object(3, "<< /Type /Page /Parent 2 0 R >>")
             .Object(4, "<< /Type /Pages /Kids [2 0 R] /Parent 2 0 R >>");
         return b.XRef("/Root 1 0 R").Data();
     },
     Expect::Either},
    {"section chain that loops",
     [] {
         // The older section's trailer names the newer one as its previous section; the
         // placeholder keeps every offset in place when the number is filled in.
         PdfBuilder b = Document();
         // The ten-character placeholder matches the %010lld output below, so filling it in shifts
         // no offset; for example, 345 becomes 0000000345.
         b.XRef("/Root 1 0 R /Prev XXXXXXXXXX");
         b.Object(4, "<< /V 1 >>").XRef("/Root 1 0 R");
         // The buffer holds the ten digits and the terminator.
         char newer[16];
         std::snprintf(newer, sizeof newer, "%010lld",
                       static_cast<long long>(b.XRefOffsets().back()));
         return b.Replace("XXXXXXXXXX", newer).Data();
     },
     Expect::Refusal},
    {"20000 sections",
     [] {
         // The loop rewrites object 4 in each round and adds a section, giving 20001 sections.
         PdfBuilder b = Document();
         b.XRef("/Root 1 0 R");
         for (int i = 0; i < 20000; ++i) {
             b.Object(4, "<< /V " + std::to_string(i) + " >>").XRef("/Root 1 0 R");
         }
         return b.Data();
     },
     Expect::Output},
    {"500000 references to one object",
     [] {
         // All 500000 references name page 3.
         return Document("/Many [" + Repeat("3 0 R ", 500000) + "] ").XRef("/Root 1 0 R").Data();
     },
     Expect::Output},
    {"negative lengths, direct and indirect",
     [] {
         // Object 4 has a direct length of -30, and object 5's length comes indirectly from object
         // 6, the minimum 32-bit integer.
         PdfBuilder b = Document("/A 4 0 R /B 5 0 R ");
         b.Object(4, "<< /Length -30 >>\nstream\nendstream")
             .Object(5, "<< /Length 6 0 R >>\nstream\nendstream")
             .Object(6, "-2147483648");
         return b.XRef("/Root 1 0 R").Data();
     },
     Expect::Output},
    {"a length that names its own stream",
     [] {
         PdfBuilder b = Document("/A 4 0 R ");
         // Reading the length means resolving object 4, which is the stream whose length is being
         // read.
         b.Object(4, "<< /Length 4 0 R >>\nstream\nabcdefgh\nendstream");
         return b.XRef("/Root 1 0 R").Data();
     },
     Expect::Refusal},
    {"a length past the end of the file, cut at its endstream",
     [] {
         PdfBuilder b = Document("/A 4 0 R ");
         // The length is the 32-bit maximum, far past the file's end, but an endstream follows the
         // three data bytes.
         b.Object(4, "<< /Length 2147483647 >>\nstream\nabc\nendstream");
         return b.XRef("/Root 1 0 R").Data();
     },
     Expect::Output},
    {"a length past the end of the file without an endstream",
     [] {
         PdfBuilder b = Document("/A 4 0 R ");
         // Nothing ends the data here: no endstream follows it.
         b.Object(4, "<< /Length 2147483647 >>\nstream\nabc\nendobj");
         return b.XRef("/Root 1 0 R").Data();
     },
     Expect::Refusal},
    {"offsets that point into the cross-reference table and at the end",
     [] {
         PdfBuilder b = Document("/A 4 0 R /B 5 0 R ");
         b.Object(4, "1").Object(5, "2").XRef("/Root 1 0 R");
         // This is the offset of the first section's table; the second section points object 4 ten
         // bytes into it, and object 5 at 1000 bytes past the current end.
         const int64_t table = b.XRefOffsets().back();
         b.Entry(4, table + 10).Entry(5, b.Size() + 1000).XRef("/Root 1 0 R");
         return b.Data();
     },
     Expect::Refusal},
};

class StructureLimitsTest : public ::testing::TestWithParam<LimitCase> {};

// Each input goes through the default and the strongest run on a stack of 1 MiB, so that any
// walk that recurses as deep as the input goes overflows it.
TEST_P(StructureLimitsTest, EndsWithAnOutputOrAMessage) {
    TempDir folder;
    const std::string input = folder.File("in.pdf");
    WriteFile(input, GetParam().make());
    // The input is checked once, before both runs; without qpdf it counts as not accepted, and the
    // output check is skipped.
    const bool inputAccepted = HaveQpdf() && QpdfCheck(input) == 0;
    for (const bool strongest : {false, true}) {
        SCOPED_TRACE(strongest ? "strongest run" : "default run");
        const std::string output = folder.File("out.pdf");
        RunOutcome outcome;
        // The lambda writes outcome by reference; RunOnSmallStack joins before returning, so
        // outcome is set when read.
        RunOnSmallStack([&] { outcome = OptimiseInProcess(input, output, strongest); });
        if (outcome.succeeded) {
            EXPECT_NE(GetParam().expect, Expect::Refusal) << "optimised";
            EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"in.pdf", "out.pdf"}));
            // qpdf has limits of its own (nesting, loops): its verdict on the input is the bar.
            if (inputAccepted) {
                EXPECT_EQ(QpdfCheck(output), 0);
            }
            // Removing the output lets the next run's listing start from in.pdf alone.
            std::filesystem::remove(output);
        } else {
            EXPECT_NE(GetParam().expect, Expect::Output) << "refused: " << outcome.message;
            EXPECT_FALSE(outcome.message.empty());
            EXPECT_EQ(Listing(folder.Path()), std::vector<std::string>{"in.pdf"});
        }
    }
}

TEST(StructureLimits, AChainOfObjectStreamsTooDeepIsRefusedNamingWhereItStarts) {
    TempDir folder;
    const std::string input = folder.File("in.pdf");
    WriteFile(input, ObjectStreamLengthChain(100));
    const RunOutcome outcome = OptimiseInProcess(input, folder.File("out.pdf"));
    EXPECT_FALSE(outcome.succeeded);
    // Only the 100-link chain here must be refused, and the message names object 10, the stream
    // where the chain starts.
    EXPECT_EQ(outcome.message,
              "オブジェクトストリーム (オブジェクト 10) の /Length "
              "が他のオブジェクトストリームを深くたどりすぎています。");
}

// Only alphanumerics are kept because test parameter names allow no blanks or hyphens; for
// example, "20000 sections" becomes "20000sections".
INSTANTIATE_TEST_SUITE_P(Inputs, StructureLimitsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace tamsel::test
