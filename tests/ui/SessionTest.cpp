// Runs whole sessions of the program in a process of their own and reads how they end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "WindowFixture.h"
#include "optimiser/TamselReport.h"
#include "support/ChildProcess.h"

namespace tamsel::test {
namespace {

TEST(Session, OpenRunReportAndQuitLeaveNoMemoryBehind) {
    TempDir dir;
    const std::string input = dir.File("sample.pdf");
    ThreeSectionDocument().Save(input);
    const std::string output = dir.File("smaller.pdf");
    ChildOptions options;
    // The sanitizer build's own leak report would speak of the window system's libraries too.
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    const ChildResult session = RunChild({UI_SESSION, input, output}, options);
    EXPECT_TRUE(session.Exited(0)) << session.Describe();
    ASSERT_TRUE(std::filesystem::exists(output));
    const auto decrease = static_cast<int64_t>(std::filesystem::file_size(input)) -
                          static_cast<int64_t>(std::filesystem::file_size(output));
    std::string report;
    for (const std::string& line :
         CleanReportLines(TCleanResult{false, false, 0, decrease}, input, output, 3)) {
        report += line + "\n";
    }
    EXPECT_EQ(session.output, report);
    EXPECT_EQ(session.errors.find("メモリーリークエラー"), std::string::npos) << session.errors;
}

}  // namespace
}  // namespace tamsel::test
