// Runs whole sessions of the program in a process of their own and reads how they end.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "WindowFixture.h"
#include "optimiser/TamselReport.h"
#include "support/ChildProcess.h"
#include "support/Locales.h"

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

// The window's answer to SIGTERM (logout), SIGHUP, SIGINT and SIGQUIT in the middle of a run:
// the run, on a thread of its own, is cancelled as by the stop button and waited for, its hidden
// temporary file goes, and the program ends with the status a shell gives for the signal. The
// strongest run of a large stream lasts well beyond the signal's arrival.
TEST(Session, AQuitSignalCancelsTheRunAndLeavesNoTemporaryFile) {
    TempDir inputs;
    const std::string input = inputs.File("large.pdf");
    LongStrongestRunDocument(4).Save(input);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        TempDir dir;
        std::filesystem::create_directory(dir.File("out"));
        const std::string output = dir.File("out/smaller.pdf");
        ChildOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"ASAN_OPTIONS", "detect_leaks=0"}};
        const ChildResult session =
            RunChild({UI_SESSION, input, output, std::to_string(signal), "max"}, options);
        EXPECT_TRUE(session.Exited(128 + signal)) << signal << ": " << session.Describe();
        // There was one while the run went on.
        EXPECT_NE(session.output.find("temporary: .smaller.pdf."), std::string::npos)
            << session.output;
        EXPECT_NE(session.output.find("% キャンセルされました。m(_ _)m\n"), std::string::npos)
            << session.output;
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
    }
}

// The program itself, idle with a file on show: a signal closes the window, which keeps its
// position, and ends the program; a signal ignored from the start (nohup) stays ignored. The
// shell sends the signals once the program has taken SIGTERM and SIGHUP over or ignores them.
TEST(Session, AQuitSignalEndsTheProgramAsClosingTheWindowDoes) {
    struct Case {
        std::string before;  // what the shell does before it starts the program
        std::string sent;    // the signals it sends, one after the other
        int status;
    };
    const Case cases[] = {
        {":", "TERM", 128 + SIGTERM},
        {":", "HUP", 128 + SIGHUP},
        {"trap '' HUP", "HUP TERM", 128 + SIGTERM},
    };
    const std::string script =
        "eval \"$3\"\n"
        "\"$0\" \"$1\" & pid=$!\n"
        "mask() { awk -v key=\"$1:\" '$1 == key { print $2 }' /proc/$pid/status; }\n"
        "until [ $(( 0x$(mask SigCgt) & 0x4000 )) -ne 0 ] &&\n"
        "      [ $(( (0x$(mask SigCgt) | 0x$(mask SigIgn)) & 1 )) -ne 0 ]; do sleep 0.05; done\n"
        "for signal in $2; do kill -$signal $pid; sleep 0.2; done\n"
        "wait $pid\n";
    for (const Case& c : cases) {
        TempDir dir;
        const std::string input = dir.File("a.pdf");
        LoadedDocument().Save(input);
        // A copy of the program keeps its settings beside itself, out of the build folder.
        const std::string program = dir.File("tamsel");
        std::filesystem::copy_file(TAMSEL_PROGRAM, program);
        ChildOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"ASAN_OPTIONS", "detect_leaks=0"}};
        const ChildResult session =
            RunChild({"sh", "-c", script, program, input, c.sent, c.before}, options);
        EXPECT_TRUE(session.Exited(c.status)) << c.sent << ": " << session.Describe();
        EXPECT_EQ(session.errors.find("メモリーリークエラー"), std::string::npos) << session.errors;
        const std::string settings = ReadFile(dir.File("tamsel.ini"));
        EXPECT_NE(settings.find("Left=50"), std::string::npos) << settings;
        EXPECT_NE(settings.find("Top=50"), std::string::npos) << settings;
    }
}

// Without a window system the program says so in one line and exits with status 1, as its
// manual page says, instead of Qt's abort: nothing named at all, a display that does not answer,
// a platform that does not exist.
TEST(Session, WithoutADisplayTheProgramSaysSoAndExitsWithStatusOne) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> environment;
    };
    const Case cases[] = {
        {"nothing named", {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
        {"X display that does not answer",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", ""}}},
        {"no such platform", {{"QT_QPA_PLATFORM", "nonesuch"}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string input = dir.File("a.pdf");
        LoadedDocument().Save(input);
        ChildOptions options;
        options.environment = c.environment;
        options.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        const ChildResult session = RunChild({TAMSEL_PROGRAM, input}, options);
        EXPECT_TRUE(session.Exited(1)) << c.name << ": " << session.Describe();
        EXPECT_NE(session.errors.find("tamsel: cannot open a window"), std::string::npos)
            << c.name << ": " << session.errors;
        // Qt's own text of the abort is not shown.
        EXPECT_EQ(session.errors.find("failed to start"), std::string::npos)
            << c.name << ": " << session.errors;
    }
}

// --help and --version answer without a display, wherever they stand among the arguments, and
// never open a window on a file of that name.
TEST(Session, HelpAndVersionNeedNoDisplay) {
    const std::vector<std::pair<std::string, std::string>> noDisplay = {
        {"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const struct {
        std::vector<std::string> args;
        const char* locale;
        const char* expected;
    } cases[] = {
        {{"--help"}, "C", "Usage: tamsel [FILE]"},
        {{"-h"}, "C", "  --version    print the version and exit"},
        {{"a.pdf", "--help"}, "C", "Usage: tamsel [FILE]"},
        {{"--help"}, kJapaneseLocale, "使い方: tamsel [ファイル]"},
        {{"--version"}, "C", "tamsel "},
        {{"-platform", "offscreen", "--version"}, "C", "tamsel "},
    };
    for (const auto& c : cases) {
        if (!LocaleExists(c.locale)) continue;
        ChildOptions options = InLocale(c.locale);
        options.environment.insert(options.environment.end(), noDisplay.begin(), noDisplay.end());
        std::vector<std::string> argv = {TAMSEL_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildResult run = RunChild(argv, options);
        EXPECT_TRUE(run.Exited(0)) << c.args.back() << ": " << run.Describe();
        // At the start of a line.
        EXPECT_NE(("\n" + run.output).find(std::string("\n") + c.expected), std::string::npos)
            << c.args.back() << " in " << c.locale << ": " << run.output;
        EXPECT_EQ(run.errors, "") << c.args.back();
    }
}

}  // namespace
}  // namespace tamsel::test
