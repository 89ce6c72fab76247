// tamsel-cli optimise --max on a document whose Type 1 program is built to exhaust the
// converter (subroutines that call each other in a wide fan): the run succeeds, the program is
// written as it came, and the page draws as before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"
#include "support/PdfOracle.h"
#include "support/Type1Programs.h"

namespace tamsel {
namespace {

TEST(HostileFontCommand, AFanOfSubroutinesLeavesTheFontAndOptimisesTheFile) {
    if (const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    test::TType1Font font;
    font.glyphs = {{".notdef", "0 500 hsbw endchar"},
                   {"A", "30 600 hsbw 40 0 rmoveto 400 hlineto 300 vlineto closepath endchar"},
                   {"B", "20 620 hsbw 0 0 rmoveto 200 0 rlineto 0 100 rlineto closepath endchar"},
                   {"C", "10 700 hsbw 50 0 rmoveto 0 callsubr closepath endchar"}};
    // Nine levels of twelve calls each, a line at the end of every path through them.
    for (int level = 0; level < 9; ++level) {
        std::string body;
        for (int call = 0; call < 12; ++call) body += std::to_string(level + 1) + " callsubr ";
        font.subrs.push_back(body + "return");
    }
    font.subrs.push_back("1 0 rlineto return");
    const std::string program = test::Type1Program(font);

    test::TempDir dir;
    const std::string input = dir.File("in.pdf");
    const std::string output = dir.File("out.pdf");
    test::WriteFile(input, test::Type1FontDocument(program));
    const auto start = std::chrono::steady_clock::now();
    const test::ChildResult run =
        test::RunChild({TAMSEL_CLI_PATH, "optimise", "--max", "--quiet", input, "-o", output});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    ASSERT_TRUE(run.Exited(0)) << run.Describe();

    const test::QpdfCheckResult check = test::QpdfCheck(output);
    EXPECT_EQ(check.exitCode, 0) << check.report;
    EXPECT_EQ(test::QpdfPageCount(output), 1);
    EXPECT_NE(test::QpdfExpanded(output).find(program), std::string::npos) << "font changed";
    const std::vector<std::string> before = test::RenderPages(dir, input, "in");
    const std::vector<std::string> after = test::RenderPages(dir, output, "out");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_TRUE(before == after) << "the page draws differently";
}

}  // namespace
}  // namespace tamsel
