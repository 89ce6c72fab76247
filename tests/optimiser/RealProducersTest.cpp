// Files made at test time by real PDF producers, optimised, checked by qpdf and rendered by
// poppler exactly as their inputs. Skipped when a producer or checker is not installed.
#include <gtest/gtest.h>

#include <string>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "support/PdfOracle.h"

namespace tamsel {
namespace {

using test::TempDir;

// Analyses `input`, runs a default optimisation into out.pdf, and expects a smaller file that is
// the same document with `pages` pages. ASSERT_FALSE stops the test before the optimiser runs on
// an analysis that failed.
void OptimiseAndCompare(const TempDir& dir, const std::string& input, size_t pages) {
    TPDFAnalyst analyst;
    analyst.LoadFromFile(input);
    ASSERT_FALSE(analyst.Failed);
    TTamsel tamsel;
    TCleanResult result;
    const std::string output = dir.File("out.pdf");
    tamsel.Execute(&analyst, output, nullptr, {}, nullptr, result);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_GT(result.SizeDecrease, 0);
    test::ExpectSameDocument(input, output, pages);
}

// The PostScript source makes two pages. They hold a title and author, text with escaped
// parentheses and a percent sign inside a string, a filled rectangle, a stroked circle and an 8 by
// 8 grey image.
TEST(RealProducers, GhostscriptOutputOptimisesAndRendersTheSame) {
    if (const std::string missing = test::MissingPrograms({"ps2pdf", "qpdf", "pdftoppm"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    test::WriteFile(dir.File("in.ps"),
                    "%!PS\n"
                    "[ /Title (Tamsel test) /Author (Test) /DOCINFO pdfmark\n"
                    "/Helvetica findfont 24 scalefont setfont\n"
                    "72 700 moveto (First page \\(with parentheses\\) 100%) show\n"
                    "0.2 0.4 0.8 setrgbcolor 72 400 200 150 rectfill\n"
                    "newpath 300 300 80 0 360 arc stroke showpage\n"
                    "/Times-Roman findfont 18 scalefont setfont\n"
                    "72 700 moveto (Second page) show\n"
                    "8 8 8 [8 0 0 8 100 500] {<00ff00ff00ff00ff>} image showpage\n");
    // ps2pdf runs in the temporary folder, so the relative names in.ps and in.pdf resolve there.
    test::ChildOptions inDir;
    inDir.workingDirectory = dir.Path().string();
    const test::ChildResult made =
        test::RunChild({"ps2pdf", "-dCompatibilityLevel=1.4", "in.ps", "in.pdf"}, inDir);
    ASSERT_TRUE(made.Exited(0)) << made.Describe();
    OptimiseAndCompare(dir, dir.File("in.pdf"), 2);
}

// groff writes the PDF to its standard output, which is saved as in.pdf. The sixty lines with
// parentheses and a percent sign fill the first page, and ".bp" starts the second.
TEST(RealProducers, GroffOutputOptimisesAndRendersTheSame) {
    if (const std::string missing = test::MissingPrograms({"groff", "qpdf", "pdftoppm"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    std::string text = ".TL\nTamsel\n.AU\nA. Tester\n.NH\nFirst section\n.PP\n";
    for (int i = 0; i < 60; ++i) text += "Some text (with 50% more) in a paragraph. \\(*a\\(*b\n";
    text += ".bp\n.NH\nSecond section\n.PP\nThe end.\n";
    test::WriteFile(dir.File("in.ms"), text);
    const test::ChildResult made = test::RunChild({"groff", "-ms", "-Tpdf", dir.File("in.ms")});
    ASSERT_TRUE(made.Exited(0)) << made.Describe();
    test::WriteFile(dir.File("in.pdf"), made.output);
    OptimiseAndCompare(dir, dir.File("in.pdf"), 2);
}

}  // namespace
}  // namespace tamsel
