/*
 * Checks the text lines that CleanReportLines builds from a TCleanResult, one std::string per
 * line, Japanese as the window shows them. A completed report opens with a blank line, a heading
 * and a rule of 51 dashes, then "input ---> output" using only the last part of each path. The
 * run's counts follow, then the size change and a closing rule. Lines for metadata, removed
 * cross-reference tables, the strongest run, converted fonts, PDF/A metadata and voided signatures
 * appear only when their case applies. A cancelled result gives just two lines.
 */
#include "optimiser/TamselReport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tamsel {
namespace {

const std::string kRule(51, '-');

TEST(TamselReport, CompletedReportWithEveryLine) {
    // The four leading fields, as the expected lines show: not cancelled, metadata removed, 12
    // unused objects, 1,234,567 bytes smaller.
    TCleanResult result{false, true, 12, 1234567};
    EXPECT_EQ(CleanReportLines(result, "/home/u/in.pdf", "/tmp/out/small.pdf", 3),
              (std::vector<std::string>{
                  "",
                  "% 最適化が完了しました。",
                  kRule,
                  "in.pdf ---> small.pdf",
                  "",
                  " ・12個の未使用オブジェクトを削除しました。",
                  " ・2個の相互参照テーブルを削除しました。",
                  " ・文書メタデータを削除しました。",
                  "",
                  " オブジェクトを最適化しました。",
                  "",
                  "ファイルのサイズが 1,234,567 バイト減少しました。",
                  kRule,
              }));
}

// The 11 lines of a plain report plus the three lines of the strongest run make 14, with the run's
// lines at indices 6 to 8.
TEST(TamselReport, TheStrongestRunAddsItsLinesAfterTheUnusedObjects) {
    TCleanResult result{false, false, 3, 90000};
    result.MaxCompression = true;
    result.StreamsRecompressed = 7;
    result.BytesSavedByCompression = 12345;
    result.ImagesRecompressed = 3;
    result.BytesSavedByImages = 10001;
    result.DuplicatesMerged = 2;
    result.BytesSavedByMerging = 0;
    const std::vector<std::string> lines = CleanReportLines(result, "a.pdf", "b.pdf", 1);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[5], " ・3個の未使用オブジェクトを削除しました。");
    EXPECT_EQ(lines[6], " ・7個のストリームを再圧縮しました (12,345 バイト減少)。");
    EXPECT_EQ(lines[7], " ・うち3個の画像を再圧縮しました (10,001 バイト減少)。");
    EXPECT_EQ(lines[8], " ・2個の重複オブジェクトを統合しました (0 バイト減少)。");
    EXPECT_EQ(lines[9], "");
}

// A font line is added only when fonts were converted, which makes 15 lines; the image and merge
// lines still show zero counts.
TEST(TamselReport, ConvertedFontsHaveALineBeforeTheMergedObjects) {
    TCleanResult result{false, false, 3, 90000};
    result.MaxCompression = true;
    result.FontsConverted = 4;
    result.BytesSavedByFonts = 65432;
    const std::vector<std::string> lines = CleanReportLines(result, "a.pdf", "b.pdf", 1);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[7], " ・うち0個の画像を再圧縮しました (0 バイト減少)。");
    EXPECT_EQ(lines[8], " ・4個のフォントを縮小しました (65,432 バイト減少)。");
    EXPECT_EQ(lines[9], " ・0個の重複オブジェクトを統合しました (0 バイト減少)。");
}

// Keeping the metadata adds one line and takes the place of the removal line, so there are 12
// lines.
TEST(TamselReport, AKeptPdfAMetadataStreamHasALineOfItsOwn) {
    TCleanResult result{false, false, 0, 10};
    result.MetadataKeptForPdfA = true;
    const std::vector<std::string> lines = CleanReportLines(result, "a.pdf", "b.pdf", 1);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[6], " ・PDF/A 文書のため、文書メタデータを残しました。");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " ・文書メタデータを削除しました。"), 0);
}

TEST(TamselReport, ASignedFilesRunSaysItsSignaturesNoLongerHold) {
    TCleanResult result{false, false, 0, 10};
    result.SignaturesVoided = true;
    const std::vector<std::string> lines = CleanReportLines(result, "a.pdf", "b.pdf", 1);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[6], " ・電子署名は無効になりました。");
    EXPECT_EQ(lines[7], "");
}

// With nothing removed and one section, 11 lines remain; a negative decrease keeps its sign and
// its separators.
TEST(TamselReport, CompletedReportLeavesOutSectionsAndMetadataLines) {
    TCleanResult result{false, false, 0, -2048};
    const std::vector<std::string> lines = CleanReportLines(result, "a.pdf", "b.pdf", 1);
    EXPECT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[5], " ・0個の未使用オブジェクトを削除しました。");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[9], "ファイルのサイズが -2,048 バイト減少しました。");
}

// A cancelled report ignores the section count and the file names.
TEST(TamselReport, CancelledReport) {
    TCleanResult result;  // Cancelled
    EXPECT_EQ(CleanReportLines(result, "a.pdf", "b.pdf", 2),
              (std::vector<std::string>{"", "% キャンセルされました。m(_ _)m"}));
}

// This overload takes the file name from the analyser and the section count from the size of its
// XRefList: three sections give two removed tables.
TEST(TamselReport, TakesNameAndSectionsFromTheAnalyser) {
    TPDFAnalyst analyst;
    analyst.FileName = "dir/x.pdf";
    analyst.XRefList = {900, 400, 100};
    TCleanResult result{false, false, 1, 5};
    const std::vector<std::string> lines = CleanReportLines(result, analyst, "y.pdf");
    EXPECT_EQ(lines[3], "x.pdf ---> y.pdf");
    EXPECT_EQ(lines[6], " ・2個の相互参照テーブルを削除しました。");
}

}  // namespace
}  // namespace tamsel
