#include "SameDocument.h"

#include <gtest/gtest.h>

#include "support/PdfOracle.h"

namespace tamsel::test {

void ExpectSameDocument(const std::string& input, const std::string& output, size_t pages,
                        const std::string& what) {
    const QpdfCheckResult check = QpdfCheck(output);
    EXPECT_EQ(check.exitCode, 0) << what << ": qpdf --check " << output << "\n" << check.report;
    EXPECT_EQ(QpdfPageCount(input), static_cast<int>(pages)) << what << ": the input's pages";
    EXPECT_EQ(QpdfPageCount(output), static_cast<int>(pages)) << what << ": the output's pages";

    // Each comparison renders into a folder of its own, so that a test may compare many.
    const TempDir renders;
    const std::vector<std::string> before = RenderPages(renders, input, "in");
    const std::vector<std::string> after = RenderPages(renders, output, "out");
    EXPECT_EQ(before.size(), pages) << what << ": pages of the input rendered";
    ASSERT_EQ(after.size(), before.size()) << what << ": pages of the output rendered";
    for (size_t page = 0; page < before.size(); ++page) {
        EXPECT_TRUE(before[page] == after[page])
            << what << ": page " << page + 1 << " renders differently";
    }
}

}  // namespace tamsel::test
