// Files made at test time by real PDF producers, optimised, checked by qpdf and rendered by
// poppler exactly as their inputs. Skipped when a producer or checker is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "OptimiserFixture.h"

namespace tamsel {
namespace {

using test::TempDir;

bool Installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& command) {
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str());
}

// Pages rendered as PPM files, in page order.
std::vector<std::string> Render(const TempDir& dir, const std::string& pdf,
                                const std::string& prefix) {
    EXPECT_EQ(Shell("pdftoppm -r 40 '" + pdf + "' '" + dir.File(prefix) + "'"), 0) << pdf;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().filename().string().rfind(prefix + "-", 0) == 0) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> pages;
    pages.reserve(files.size());
    for (const auto& file : files) pages.push_back(test::ReadFile(file));
    return pages;
}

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

    EXPECT_EQ(Shell("qpdf --check '" + output + "'"), 0) << "qpdf --check " << output;
    const std::vector<std::string> before = Render(dir, input, "in");
    const std::vector<std::string> after = Render(dir, output, "out");
    EXPECT_EQ(before.size(), pages);
    ASSERT_EQ(after.size(), before.size());
    for (size_t page = 0; page < before.size(); ++page) {
        EXPECT_TRUE(before[page] == after[page]) << "page " << page + 1 << " renders differently";
    }
}

TEST(RealProducers, GhostscriptOutputOptimisesAndRendersTheSame) {
    if (!Installed("ps2pdf") || !Installed("qpdf") || !Installed("pdftoppm")) {
        GTEST_SKIP() << "ghostscript (ps2pdf), qpdf or poppler-utils (pdftoppm) is missing";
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
    ASSERT_EQ(
        Shell("cd '" + dir.Path().string() + "' && ps2pdf -dCompatibilityLevel=1.4 in.ps in.pdf"),
        0);
    OptimiseAndCompare(dir, dir.File("in.pdf"), 2);
}

TEST(RealProducers, GroffOutputOptimisesAndRendersTheSame) {
    if (!Installed("groff") || !Installed("qpdf") || !Installed("pdftoppm")) {
        GTEST_SKIP() << "groff, qpdf or poppler-utils (pdftoppm) is missing";
    }
    TempDir dir;
    std::string text = ".TL\nTamsel\n.AU\nA. Tester\n.NH\nFirst section\n.PP\n";
    for (int i = 0; i < 60; ++i) text += "Some text (with 50% more) in a paragraph. \\(*a\\(*b\n";
    text += ".bp\n.NH\nSecond section\n.PP\nThe end.\n";
    test::WriteFile(dir.File("in.ms"), text);
    ASSERT_EQ(Shell("groff -ms -Tpdf '" + dir.File("in.ms") + "' > '" + dir.File("in.pdf") + "'"),
              0);
    OptimiseAndCompare(dir, dir.File("in.pdf"), 2);
}

}  // namespace
}  // namespace tamsel
