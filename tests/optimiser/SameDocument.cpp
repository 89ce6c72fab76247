/*
 * Judges an optimised copy against its input with external tools. qpdf must pass the output
 * without errors, and both files must have the expected number of pages. Both are then rendered
 * and compared image by image. DrawnPages and ExpectSameDrawing make the same comparison with
 * MuPDF or Ghostscript, joining one file's page images into a single string so that one comparison
 * covers all of them.
 */
#include "SameDocument.h"

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/PdfOracle.h"

namespace tamsel::test {

void ExpectSameDocument(const std::string& input, const std::string& output, size_t pages,
                        const std::string& what) {
    const QpdfCheckResult check = QpdfCheck(output);
    EXPECT_EQ(check.exitCode, 0) << what << ": qpdf --check " << output << "\n" << check.report;
    // The input's count is checked too, so a wrong `pages` argument fails here rather than in the
    // rendering.
    EXPECT_EQ(QpdfPageCount(input), static_cast<int>(pages)) << what << ": the input's pages";
    EXPECT_EQ(QpdfPageCount(output), static_cast<int>(pages)) << what << ": the output's pages";

    // Each comparison renders into a folder of its own, so that a test may compare many.
    const TempDir renders;
    const std::vector<std::string> before = RenderPages(renders, input, "in");
    const std::vector<std::string> after = RenderPages(renders, output, "out");
    EXPECT_EQ(before.size(), pages) << what << ": pages of the input rendered";
    // ASSERT, so the loop never indexes past the end of `after`.
    ASSERT_EQ(after.size(), before.size()) << what << ": pages of the output rendered";
    for (size_t page = 0; page < before.size(); ++page) {
        // EXPECT_TRUE rather than EXPECT_EQ, so a failure prints only the page number, not two
        // page images.
        EXPECT_TRUE(before[page] == after[page])
            << what << ": page " << page + 1 << " renders differently";
    }
}

std::string DrawnPages(const TempDir& dir, const std::string& tool, const std::string& pdf,
                       const std::string& prefix, int pages) {
    const std::string out = dir.File(prefix);
    // Any tool other than "mutool" runs Ghostscript.
    const bool mupdf = tool == "mutool";
    const ChildResult drawn =
        mupdf ? RunChild({"mutool", "draw", "-q", "-r", "60", "-o", out + "%d.pnm", pdf})
              : RunChild({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r60",
                          "-o", out + "%d.ppm", pdf});
    EXPECT_TRUE(drawn.Exited(0)) << drawn.Describe();
    std::string drawing;
    // Both tools number their page files from 1, through the "%d" in the output name.
    for (int page = 1; page <= pages; ++page) {
        drawing += ReadFile(out + std::to_string(page) + (mupdf ? ".pnm" : ".ppm"));
    }
    return drawing;
}

void ExpectSameDrawing(const TempDir& dir, std::initializer_list<const char*> tools,
                       const std::string& input, const std::string& output, int pages) {
    for (const char* tool : tools) {
        EXPECT_EQ(DrawnPages(dir, tool, input, "in-", pages),
                  DrawnPages(dir, tool, output, "out-", pages))
            << tool;
    }
}

}  // namespace tamsel::test
