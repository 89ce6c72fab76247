// Runs whole sessions of the program in a process of their own and reads how they end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "WindowFixture.h"
#include "support/ShellCommand.h"

namespace tamsel::test {
namespace {

TEST(Session, OpenRunReportAndQuitLeaveNoMemoryBehind) {
    TempDir dir;
    const std::string input = dir.File("sample.pdf");
    ThreeSectionDocument().Save(input);
    const std::string output = dir.File("smaller.pdf");
    const std::string errors = dir.File("errors.txt");
    // The sanitizer build's own leak report would speak of the window system's libraries too.
    const CommandResult session =
        RunShellCommand("QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 '" UI_SESSION "' '" +
                        input + "' '" + output + "' 2>'" + errors + "'");
    EXPECT_EQ(session.exitCode, 0);
    EXPECT_NE(session.output.find("% 最適化が完了しました。\n"), std::string::npos)
        << session.output;
    EXPECT_NE(session.output.find("sample.pdf ---> smaller.pdf\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(output));
    const std::string stderrText = ReadFile(errors);
    EXPECT_EQ(stderrText.find("メモリーリークエラー"), std::string::npos) << stderrText;
}

}  // namespace
}  // namespace tamsel::test
