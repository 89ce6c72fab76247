// tamsel-cli optimise, run as a program: reports, JSON, refusals, exit codes, signals and the
// progress bar.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "UpdatedDocument.h"
#include "optimiser/TamselReport.h"
#include "support/ChildProcess.h"
#include "support/Locales.h"
#include "support/PdfBuilder.h"
#include "support/PdfOracle.h"
#include "support/SignedDocument.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using test::PdfBuilder;
using test::TempDir;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> CliArgs(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TAMSEL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// These runs speak Japanese: their reports are compared with the window's.
int RunCli(const std::vector<std::string>& args, std::string* out = nullptr,
           std::string* err = nullptr) {
    EXPECT_TRUE(test::LocaleExists(test::kJapaneseLocale)) << "scripts/deps makes ja_JP.UTF-8";
    const test::ChildResult run =
        test::RunChild(CliArgs(args), test::InLocale(test::kJapaneseLocale));
    if (out) *out = run.output;
    if (err) *err = run.errors;
    return run.exitCode;
}

using test::UpdatedDocument;

// What the window shows after the same run: an unused object, the metadata and one of the two
// sections gone.
std::vector<std::string> CompletedReport(const std::string& in, const std::string& out,
                                         int64_t decrease) {
    return CleanReportLines(TCleanResult{false, true, 1, decrease}, in, out, 2);
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OptimiseCommand, PrintsTheWindowsReportForOneFile) {
    TempDir dir;
    const PdfBuilder input = UpdatedDocument();
    input.Save(dir.File("in.pdf"));
    std::string out, err;
    EXPECT_EQ(RunCli({"optimise", dir.File("in.pdf"), "-o", dir.File("small.pdf")}, &out, &err), 0);
    EXPECT_EQ(err, "");
    const int64_t written = static_cast<int64_t>(fs::file_size(dir.File("small.pdf")));
    EXPECT_EQ(SplitLines(out), CompletedReport("in.pdf", "small.pdf", input.Size() - written));
    EXPECT_EQ(test::ReadFile(dir.File("small.pdf")).substr(0, 9), "%PDF-1.4\n");
    EXPECT_EQ(RunCli({"info", dir.File("small.pdf")}), 0);
}

TEST(OptimiseCommand, SeveralFilesInInputOrderEachUnderItsName) {
    TempDir dir;
    fs::create_directory(dir.File("in"));
    fs::create_directory(dir.File("out"));
    std::vector<std::string> args = {"optimise"};
    for (const char* name : {"c.pdf", "a.pdf", "b.pdf"}) {
        test::MinimalDocument().Save(dir.File("in/") + name);
        args.push_back(dir.File("in/") + name);
    }
    args.insert(args.end(), {"--output-dir", dir.File("out"), "-j", "3"});
    std::string out;
    EXPECT_EQ(RunCli(args, &out), 0);
    const std::vector<std::string> lines = SplitLines(out);
    std::vector<std::string> headings;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size() && lines[i + 1].empty() && !lines[i].empty() && lines[i][0] == '/')
            headings.push_back(lines[i]);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{dir.File("in/c.pdf"), dir.File("in/a.pdf"),
                                                  dir.File("in/b.pdf")}));
    EXPECT_NE(out.find("c.pdf ---> c.pdf"), std::string::npos);
    EXPECT_EQ(Listing(dir.File("out")), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST(OptimiseCommand, JsonHasExactlyTheKeysAndMessagesGoToStandardErrorToo) {
    TempDir dir;
    const PdfBuilder input = UpdatedDocument();
    input.Save(dir.File("good.pdf"));
    test::WriteFile(dir.File("bad.pdf"), "not a pdf at all");
    fs::create_directory(dir.File("out"));
    std::string out, err;
    EXPECT_EQ(RunCli({"optimise", dir.File("good.pdf"), dir.File("bad.pdf"), "--output-dir",
                      dir.File("out"), "--json"},
                     &out, &err),
              1);
    const std::vector<std::string> lines = SplitLines(out);
    ASSERT_EQ(lines.size(), 2u);
    const json good = json::parse(lines[0]);
    const json bad = json::parse(lines[1]);
    std::vector<std::string> keys;
    for (const auto& item : good.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"file",
                                              "output",
                                              "ok",
                                              "error",
                                              "cancelled",
                                              "metadataRemoved",
                                              "unusedObjects",
                                              "xrefSectionsRemoved",
                                              "inputSize",
                                              "outputSize",
                                              "sizeDecrease",
                                              "seconds",
                                              "streamsRecompressed",
                                              "duplicatesMerged",
                                              "bytesSavedByCompression",
                                              "fontsConverted",
                                              "bytesSavedByFonts",
                                              "imagesRecompressed",
                                              "bytesSavedByImages",
                                              "objectsKeptUnchanged",
                                              "images",
                                              "imagesResampled",
                                              "imagesReencoded",
                                              "bytesSavedByLossyImages",
                                              "lowestImageSSIM",
                                              "imagesLeft",
                                              "encrypted",
                                              "linearized",
                                              "repaired"}));
    const int64_t written = static_cast<int64_t>(fs::file_size(dir.File("out/good.pdf")));
    EXPECT_EQ(good["file"], dir.File("good.pdf"));
    EXPECT_EQ(good["output"], dir.File("out/good.pdf"));
    EXPECT_EQ(good["ok"], true);
    EXPECT_TRUE(good["error"].is_null());
    EXPECT_EQ(good["cancelled"], false);
    EXPECT_EQ(good["linearized"], false);
    EXPECT_EQ(good["metadataRemoved"], true);
    EXPECT_EQ(good["unusedObjects"], 1);
    EXPECT_EQ(good["xrefSectionsRemoved"], 1);
    EXPECT_EQ(good["inputSize"], input.Size());
    EXPECT_EQ(good["outputSize"], written);
    EXPECT_EQ(good["sizeDecrease"], input.Size() - written);
    EXPECT_GE(good["seconds"].get<double>(), 0.0);
    for (const char* strongestOnly :
         {"streamsRecompressed", "duplicatesMerged", "bytesSavedByCompression", "fontsConverted",
          "bytesSavedByFonts", "imagesRecompressed", "bytesSavedByImages",
          "objectsKeptUnchanged"}) {
        EXPECT_EQ(good[strongestOnly], 0) << strongestOnly;
        EXPECT_EQ(bad[strongestOnly], 0) << strongestOnly;
    }

    EXPECT_EQ(bad["ok"], false);
    EXPECT_EQ(bad["error"], "このファイルはPDFファイルではありません。");
    // The message, then the batch's summary; the JSON lines stay alone on standard output.
    const std::vector<std::string> messages = SplitLines(err);
    ASSERT_EQ(messages.size(), 2u) << err;
    EXPECT_EQ(messages[0], dir.File("bad.pdf") + ": このファイルはPDFファイルではありません。");
    EXPECT_EQ(messages[1].rfind("tamsel-cli: 最適化 1、スキップ 0、失敗 1。" +
                                    std::to_string(input.Size()) + " バイトが " +
                                    std::to_string(written) + " バイトになりました",
                                0),
              0u)
        << messages[1];
    EXPECT_FALSE(fs::exists(dir.File("out/bad.pdf")));
}

TEST(OptimiseCommand, ExistingOutputNeedsForce) {
    TempDir dir;
    test::MinimalDocument().Save(dir.File("in.pdf"));
    test::WriteFile(dir.File("out.pdf"), "precious");
    std::string err;
    EXPECT_EQ(RunCli({"optimise", dir.File("in.pdf"), "-o", dir.File("out.pdf")}, nullptr, &err),
              1);
    EXPECT_NE(err.find("--force"), std::string::npos) << err;
    EXPECT_EQ(test::ReadFile(dir.File("out.pdf")), "precious");
    EXPECT_EQ(RunCli({"optimise", dir.File("in.pdf"), "-o", dir.File("out.pdf"), "--force"}), 0);
    EXPECT_EQ(test::ReadFile(dir.File("out.pdf")).substr(0, 5), "%PDF-");
}

TEST(OptimiseCommand, NeverWritesOverAnInput) {
    TempDir dir;
    fs::create_directory(dir.File("x"));
    test::MinimalDocument().Save(dir.File("a.pdf"));
    test::MinimalDocument().Save(dir.File("x/a.pdf"));
    const std::string before = test::ReadFile(dir.File("a.pdf"));
    std::string out, err;
    // Two inputs of one name into one folder, and a folder that holds the inputs themselves.
    EXPECT_EQ(RunCli({"optimise", dir.File("a.pdf"), dir.File("x/a.pdf"), "--output-dir",
                      dir.File("x"), "--force"},
                     &out, &err),
              1);
    // a.pdf would go to x/a.pdf, the second input; x/a.pdf would take the same name.
    // Each refusal names the output it refuses.
    EXPECT_NE(err.find(dir.File("x/a.pdf") +
                       ": 出力先が入力ファイルと同じため、入力ファイルを上書きしてしまいます。"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(dir.File("x/a.pdf") + ": 既に " + dir.File("a.pdf") + " の出力先です"),
              std::string::npos)
        << err;
    EXPECT_EQ(test::ReadFile(dir.File("a.pdf")), before);
    EXPECT_EQ(test::ReadFile(dir.File("x/a.pdf")), before);
}

TEST(OptimiseCommand, UsageErrorsExitWithTwo) {
    TempDir dir;
    test::MinimalDocument().Save(dir.File("a.pdf"));
    const std::string a = dir.File("a.pdf");
    const std::vector<std::vector<std::string>> cases = {
        {"optimise", a},
        {"optimise", a, a, "-o", dir.File("o.pdf")},
        {"optimise", a, "-o", dir.File("o.pdf"), "--output-dir", dir.Path().string()},
        {"optimise", a, "--output-dir", dir.File("missing")},
        {"optimise", a, "-o", dir.File("o.pdf"), "-j", "0"},
        {"optimise", a, "-o", dir.File("o.pdf"), "--object-streams=sometimes"},
        {"optimise", "-o", dir.File("o.pdf")},
    };
    for (const auto& args : cases) {
        std::string err;
        EXPECT_EQ(RunCli(args, nullptr, &err), 2) << args.size();
        EXPECT_NE(err, "");
    }
    EXPECT_FALSE(fs::exists(dir.File("o.pdf")));
}

TEST(OptimiseCommand, ObjectStreamsOptionChoosesTheLayout) {
    if (!test::MissingPrograms({"qpdf"}).empty()) GTEST_SKIP() << "qpdf is not installed";
    TempDir dir;
    UpdatedDocument().Save(dir.File("classic.pdf"));
    auto optimise = [&](const std::string& in, const std::string& mode, const std::string& out) {
        std::string err;
        EXPECT_EQ(
            RunCli({"optimise", "--quiet", in, "-o", dir.File(out), "--object-streams=" + mode},
                   nullptr, &err),
            0)
            << err;
        EXPECT_EQ(test::QpdfCheck(dir.File(out)).exitCode, 0) << out;
        return test::ReadFile(dir.File(out));
    };
    // Classic stays classic with preserve; generate writes object streams and raises 1.4.
    const std::string preserved = optimise(dir.File("classic.pdf"), "preserve", "p.pdf");
    EXPECT_NE(preserved.find("\nxref\n"), std::string::npos);
    const std::string generated = optimise(dir.File("classic.pdf"), "GENERATE", "g.pdf");
    EXPECT_EQ(generated.rfind("%PDF-1.5\n", 0), 0u);
    EXPECT_NE(generated.find("/Type/ObjStm"), std::string::npos);
    EXPECT_NE(generated.find("/Type/XRef"), std::string::npos);
    EXPECT_EQ(generated.find("\nxref\n"), std::string::npos);
    // A modern input keeps its form with preserve and loses it with disable.
    const std::string kept = optimise(dir.File("g.pdf"), "preserve", "gp.pdf");
    EXPECT_NE(kept.find("/Type/ObjStm"), std::string::npos);
    const std::string disabled = optimise(dir.File("g.pdf"), "disable", "gd.pdf");
    EXPECT_EQ(disabled.find("/Type/ObjStm"), std::string::npos);
    EXPECT_NE(disabled.find("\nxref\n"), std::string::npos);
    EXPECT_EQ(disabled.rfind("%PDF-1.5\n", 0), 0u) << "the header keeps the input's version";
}

TEST(OptimiseCommand, MaxMergesEqualObjectsAndCompressesStreams) {
    if (!test::MissingPrograms({"qpdf", "pdftoppm"}).empty()) {
        GTEST_SKIP() << "qpdf or poppler-utils (pdftoppm) is not installed";
    }
    // Two pages drawn alike from two copies of one font and one content stream, unfiltered.
    std::string content;
    for (int i = 0; i < 40; ++i)
        content += "BT /F1 12 Tf 20 " + std::to_string(20 + 4 * i) + " Td (Line) Tj ET\n";
    const std::string stream =
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    for (int page : {3, 4}) {
        std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents ";
        body += std::to_string(page + 2);
        body += " 0 R /Resources << /Font << /F1 ";
        body += std::to_string(page + 4);
        body += " 0 R >> >> >>";
        b.Object(page, body);
    }
    b.Object(5, stream).Object(6, stream);
    b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Object(8, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>")
        .XRef("/Root 1 0 R");
    TempDir dir;
    b.Save(dir.File("in.pdf"));
    std::string out, err;
    ASSERT_EQ(RunCli({"optimise", "--json", dir.File("in.pdf"), "-o", dir.File("plain.pdf")}), 0);
    ASSERT_EQ(RunCli({"optimise", "--max", "--json", dir.File("in.pdf"), "-o", dir.File("max.pdf")},
                     &out, &err),
              0)
        << err;
    const json line = json::parse(out);
    EXPECT_EQ(line["duplicatesMerged"], 2);  // the second font and the second content stream
    EXPECT_EQ(line["streamsRecompressed"], 1);
    EXPECT_GT(line["bytesSavedByCompression"].get<int64_t>(), 0);
    EXPECT_LT(fs::file_size(dir.File("max.pdf")), fs::file_size(dir.File("plain.pdf")));
    EXPECT_EQ(test::QpdfCheck(dir.File("max.pdf")).exitCode, 0);
    EXPECT_EQ(test::QpdfPageCount(dir.File("max.pdf")), 2);
    const std::vector<std::string> pages = test::RenderPages(dir, dir.File("in.pdf"), "a");
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(test::RenderPages(dir, dir.File("max.pdf"), "b"), pages);
    // The report names both techniques.
    ASSERT_EQ(
        RunCli({"optimise", "--max", "--force", dir.File("in.pdf"), "-o", dir.File("max.pdf")},
               &out),
        0);
    EXPECT_NE(out.find(" ・1個のストリームを再圧縮しました ("), std::string::npos) << out;
    EXPECT_NE(out.find(" ・2個の重複オブジェクトを統合しました ("), std::string::npos) << out;
}

// A document of many objects, so that a run takes a moment.
PdfBuilder LargeDocument(int objects) {
    PdfBuilder b;
    std::string kids;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string refs;
    for (int n = 3; n <= objects; ++n) refs += std::to_string(n) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 /All [" + refs + "] >>");
    for (int n = 3; n <= objects; ++n)
        b.Object(n, "<< /N " + std::to_string(n) + " /Prev 2 0 R >>");
    b.XRef("/Root 1 0 R");
    return b;
}

TEST(OptimiseCommand, InterruptOrTerminateCancelsEveryRunAndCleansUp) {
    TempDir source;
    LargeDocument(20000).Save(source.File("big.pdf"));
    for (int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        std::vector<std::string> args = {"optimise"};
        for (int i = 0; i < 30; ++i) {
            const std::string name = dir.File("in" + std::to_string(i) + ".pdf");
            fs::create_hard_link(source.File("big.pdf"), name);
            args.push_back(name);
        }
        fs::create_directory(dir.File("out"));
        args.insert(args.end(), {"--output-dir", dir.File("out"), "-j", "2"});
        test::Child cli(CliArgs(args));
        // Signal once the first run has created its file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Listing(dir.File("out")).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cli.Signal(signal);
        EXPECT_EQ(cli.Wait().exitCode, 128 + signal) << signal;
        const std::vector<std::string> left = Listing(dir.File("out"));
        EXPECT_LT(left.size(), 30u);
        for (const std::string& name : left) EXPECT_EQ(name.find("tamsel-tmp"), std::string::npos);
        for (const std::string& name : left) EXPECT_NE(name[0], '.');
    }
}

TEST(OptimiseCommand, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    TempDir dir;
    LargeDocument(3000).Save(dir.File("in.pdf"));
    std::string err;
    EXPECT_EQ(RunCli({"optimise", dir.File("in.pdf"), "-o", dir.File("a.pdf")}, nullptr, &err), 0);
    EXPECT_EQ(err, "");

    test::ChildOptions onTerminal = test::InLocale(test::kJapaneseLocale);
    onTerminal.errorsOnTerminal = true;
    const test::ChildResult terminal = test::RunChild(
        CliArgs({"optimise", dir.File("in.pdf"), "-o", dir.File("c.pdf")}), onTerminal);
    EXPECT_EQ(terminal.exitCode, 0);
    const std::string& shown = terminal.terminal;
    EXPECT_NE(shown.find("PDFファイルを調査中・・・。"), std::string::npos) << shown;
    EXPECT_NE(shown.find("in.pdf"), std::string::npos) << shown;
    EXPECT_EQ(terminal.output.find("PDFファイルを"), std::string::npos)
        << "the bar stays on stderr";

    const test::ChildResult quiet = test::RunChild(
        CliArgs({"optimise", dir.File("in.pdf"), "-o", dir.File("b.pdf"), "--quiet"}), onTerminal);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.terminal, "");
}

TEST(OptimiseCommand, TheProgressBarGoesOnceFromStartToEnd) {
    // One bar over the whole run: examining, each round of merging and writing each fill their
    // share of it, so the percentages drawn never go back.
    TempDir dir;
    LargeDocument(20000).Save(dir.File("in.pdf"));
    test::ChildOptions onTerminal = test::InLocale(test::kJapaneseLocale);
    onTerminal.errorsOnTerminal = true;
    const test::ChildResult run = test::RunChild(
        CliArgs({"optimise", dir.File("in.pdf"), "-o", dir.File("out.pdf"), "--max"}), onTerminal);
    ASSERT_EQ(run.exitCode, 0);
    std::vector<int> drawn;
    const std::regex percent(R"(\] (\d+)% )");
    for (auto it = std::sregex_iterator(run.terminal.begin(), run.terminal.end(), percent);
         it != std::sregex_iterator(); ++it) {
        drawn.push_back(std::stoi((*it)[1]));
    }
    ASSERT_GE(drawn.size(), 2u) << run.terminal;
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end())) << run.terminal;
    EXPECT_EQ(drawn.back(), 100) << "a finished run shows its bar full: " << run.terminal;
}

}  // namespace
}  // namespace tamsel

namespace tamsel {
namespace {

// Ghostscript's PDF/A of parts 1 and 2, from one page of text and a box.
std::string MakePdfA(const TempDir& dir, int part) {
    const std::string ps = dir.File("page.ps");
    test::WriteFile(ps,
                    "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (PDF/A) show\n"
                    "0 0 1 setrgbcolor 72 400 200 100 rectfill showpage\n");
    std::string out = dir.File("a" + std::to_string(part) + ".pdf");
    const test::ChildResult made = test::RunChild(
        {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFA=" + std::to_string(part),
         "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite",
         "-sOutputFile=" + out, ps});
    EXPECT_TRUE(made.Exited(0)) << made.Describe();
    return out;
}

json InfoOf(const std::string& pdf) {
    std::string out;
    EXPECT_EQ(RunCli({"info", "--json", pdf}, &out), 0);
    return json::parse(out);
}

TEST(OptimiseCommand, GhostscriptsPdfAStaysPdfA) {
    if (const std::string missing = test::MissingPrograms({"gs", "qpdf", "pdftoppm"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    for (int part : {1, 2}) {
        const std::string input = MakePdfA(dir, part);
        const json before = InfoOf(input);
        ASSERT_EQ(before["pdfa"], std::to_string(part) + "B");
        const std::vector<std::string> pages = test::RenderPages(dir, input, "in");
        ASSERT_EQ(pages.size(), 1u);
        for (const char* mode : {"--object-streams=generate", "--max"}) {
            const std::string output = dir.File("out.pdf");
            std::string out, err;
            ASSERT_EQ(RunCli({"optimise", "--force", mode, input, "-o", output}, &out, &err), 0)
                << err;
            EXPECT_NE(out.find("\n ・PDF/A 文書のため、文書メタデータを残しました。\n"),
                      std::string::npos)
                << out;
            EXPECT_EQ(out.find("文書メタデータを削除しました"), std::string::npos) << out;
            const json after = InfoOf(output);
            EXPECT_EQ(after["pdfa"], before["pdfa"]) << mode;
            EXPECT_NE(after["metadataId"], -1) << mode;
            // PDF/A-1 forbids object streams and cross-reference streams, whatever was asked.
            EXPECT_EQ(after["objectStreams"], part == 1 ? 0 : 1) << mode;
            EXPECT_EQ(after["xrefKinds"], json::array({part == 1 ? "table" : "stream"})) << mode;
            EXPECT_EQ(test::QpdfTrailerValue(output, "/ID"), test::QpdfTrailerValue(input, "/ID"));
            EXPECT_EQ(test::QpdfCheck(output).exitCode, 0) << mode;
            EXPECT_EQ(test::QpdfPageCount(output), 1) << mode;
            EXPECT_EQ(test::RenderPages(dir, output, "out"), pages) << mode;
        }
    }
    // A PDF/A-1 file in object streams (which it may not use) comes out classic by default too.
    const std::string modern = dir.File("a1-modern.pdf");
    ASSERT_TRUE(test::RunChild({"qpdf", "--object-streams=generate", dir.File("a1.pdf"), modern})
                    .Exited(0));
    ASSERT_EQ(InfoOf(modern)["objectStreams"], 1);
    ASSERT_EQ(RunCli({"optimise", "--quiet", modern, "-o", dir.File("classic.pdf")}), 0);
    EXPECT_EQ(InfoOf(dir.File("classic.pdf"))["xrefKinds"], json::array({"table"}));
}

TEST(OptimiseCommand, KeepMetadataKeepsTheCataloguesMetadata) {
    TempDir dir;
    UpdatedDocument().Save(dir.File("in.pdf"));
    std::string out;
    ASSERT_EQ(RunCli({"optimise", "--json", "--keep-metadata", dir.File("in.pdf"), "-o",
                      dir.File("kept.pdf")},
                     &out),
              0);
    EXPECT_EQ(json::parse(out)["metadataRemoved"], false);
    EXPECT_NE(InfoOf(dir.File("kept.pdf"))["metadataId"], -1);
    EXPECT_NE(test::ReadFile(dir.File("kept.pdf")).find("xmp!"), std::string::npos);
}

TEST(OptimiseCommand, ASignedFileIsRefusedUnlessAllowedAndInfoSaysItIsSigned) {
    if (const std::string missing = test::MissingPrograms({"openssl", "pdfsig"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    const std::string input = test::SaveSignedDocument(dir, "signed.pdf");
    const test::ChildResult verdict = test::RunChild({"pdfsig", input});
    ASSERT_NE(verdict.output.find("Signature is Valid."), std::string::npos) << verdict.Describe();

    EXPECT_EQ(InfoOf(input)["signed"], true);
    std::string plain;
    EXPECT_EQ(RunCli({"info", input}, &plain), 0);
    EXPECT_NE(plain.find("\n  電子署名:               はい\n"), std::string::npos) << plain;

    const std::string refusal =
        "このファイルには電子署名があります。最適化すると署名が無効になるため、最適化しませんでし"
        "た。";
    std::string out, err;
    EXPECT_EQ(RunCli({"optimise", "--json", input, "-o", dir.File("out.pdf")}, &out, &err), 1);
    EXPECT_EQ(err, input + ": " + refusal + "\n");
    EXPECT_EQ(json::parse(out)["error"], refusal);
    EXPECT_FALSE(fs::exists(dir.File("out.pdf")));

    EXPECT_EQ(RunCli({"optimise", "--allow-signed", input, "-o", dir.File("out.pdf")}), 0);
    EXPECT_EQ(InfoOf(dir.File("out.pdf"))["signed"], true) << "the field stays; its bytes moved";
    EXPECT_EQ(test::RunChild({"pdfsig", dir.File("out.pdf")}).output.find("Signature is Valid."),
              std::string::npos);
}

}  // namespace
}  // namespace tamsel
