// The strongest run's font lever on documents that pdfTeX makes at test time with the Type 1
// fonts Debian installs: every Type 1 program becomes CFF (FontFile3 /Type1C), and every page
// renders as before in poppler, MuPDF and Ghostscript.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "OptimiserFixture.h"
#include "SameDocument.h"
#include "analysis/PDFAnalyst.h"
#include "optimiser/CompressionPool.h"
#include "optimiser/Tamsel.h"
#include "support/CffDocuments.h"
#include "support/ChildProcess.h"
#include "support/PdfOracle.h"
#include "support/Type1Programs.h"

namespace tamsel {
namespace {

using test::TempDir;

struct TexCase {
    const char* what;
    const char* preamble;
};

const TexCase kDocuments[] = {
    {"Computer Modern", ""},
    {"Latin Modern in T1 encoding", "\\usepackage[T1]{fontenc}\\usepackage{lmodern}"},
};

std::string Document(const char* preamble) {
    return std::string("\\documentclass{article}") + preamble +
           "\\begin{document}\\section{Caf\\'e na\\\"ive}\n"
           "Hello world, $\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}$ and "
           "$\\sum_i \\alpha_i \\Rightarrow \\mathcal{L}$. \\\"Apfel \\\"uber \\'et\\'e, "
           "\\c{c}a, \\v{s}, \\aa. \\textbf{Bold} \\textit{italic} \\texttt{mono} "
           "\\textsf{sans}.\\newpage Second page: fi ffl --- ``quotes''.\\end{document}\n";
}

// How many font programs pdffonts lists as the given type ("Type 1" or "Type 1C"): fonts of
// one name (one subset under two encodings) share a program.
size_t FontsOfType(const std::string& pdf, const std::string& type) {
    const test::ChildResult listed = test::RunChild({"pdffonts", pdf});
    std::set<std::string> names;
    std::istringstream lines(listed.output);
    const std::string column = " " + type + " ";
    for (std::string line; std::getline(lines, line);) {
        if (line.find(column) != std::string::npos) names.insert(line.substr(0, line.find(' ')));
    }
    return names.size();
}

TCleanResult Optimise(const std::string& input, const std::string& output, bool keepFonts) {
    return test::OptimiseFileStrongest(
        input, output, [keepFonts](TTamsel& tamsel) { tamsel.KeepFonts = keepFonts; });
}

// The document of `preamble` made by pdfTeX in `dir`: the path of its PDF file.
std::string MadeByPdfTex(const TempDir& dir, const char* preamble) {
    test::WriteFile(dir.File("in.tex"), Document(preamble));
    test::ChildOptions inDir;
    inDir.workingDirectory = dir.Path().string();
    const test::ChildResult made =
        test::RunChild({"pdflatex", "-interaction=batchmode", "in.tex"}, inDir);
    EXPECT_TRUE(made.Exited(0)) << made.Describe();
    return dir.File("in.pdf");
}

TEST(FontLever, PdfTexType1FontsBecomeCffAndPagesRenderTheSame) {
    if (const std::string missing =
            test::MissingPrograms({"pdflatex", "pdffonts", "qpdf", "pdftoppm", "mutool", "gs"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    for (const TexCase& c : kDocuments) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string input = MadeByPdfTex(dir, c.preamble);
        const size_t type1 = FontsOfType(input, "Type 1");
        ASSERT_GE(type1, 4u);

        const std::string output = dir.File("out.pdf");
        const TCleanResult result = Optimise(input, output, false);
        EXPECT_EQ(result.FontsConverted, static_cast<int32_t>(type1));
        EXPECT_GT(result.BytesSavedByFonts, 0);
        EXPECT_EQ(FontsOfType(output, "Type 1"), 0u);
        EXPECT_EQ(FontsOfType(output, "Type 1C"), type1);
        test::ExpectSameDocument(input, output, 2, c.what);
        test::ExpectSameDrawing(dir, {"mutool", "gs"}, input, output, 2);

        // --keep-fonts: the programs stay, and the output is larger by what the fonts saved.
        const std::string kept = dir.File("kept.pdf");
        const TCleanResult keptResult = Optimise(input, kept, true);
        EXPECT_EQ(keptResult.FontsConverted, 0);
        EXPECT_EQ(keptResult.BytesSavedByFonts, 0);
        EXPECT_EQ(FontsOfType(kept, "Type 1"), type1);
        EXPECT_LT(result.SizeDecrease - keptResult.SizeDecrease, result.BytesSavedByFonts + 1);
        EXPECT_GT(result.SizeDecrease, keptResult.SizeDecrease);
        test::ExpectSameDocument(input, kept, 2, c.what);
    }
}

// CFF programs (FontFile3) whose producer kept every subroutine of the subset: written again
// without the unused ones or flat, the key and /Subtype as they were; a flat program from
// Ghostscript has nothing to lose and stays.
TEST(FontLever, CffProgramsLoseUnusedSubroutinesAndPagesRenderTheSame) {
    struct TCffCase {
        const char* what;
        test::TCffProducer producer;
        int32_t converted;
        size_t fonts;  // CFF programs, name-keyed and CID-keyed
    };
    const auto cffFonts = [](const std::string& pdf) {
        return FontsOfType(pdf, "Type 1C") + FontsOfType(pdf, "CID Type 0C");
    };
    const TCffCase cases[] = {{"cairo Noto Serif CJK", test::TCffProducer::CairoNotoSerifCjk, 1, 1},
                              {"cairo Nimbus Roman", test::TCffProducer::CairoNimbusRoman, 2, 2},
                              {"ghostscript", test::TCffProducer::Ghostscript, 0, 2}};
    for (const TCffCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (const std::string missing =
                test::MissingPrograms({test::CffProducerProgram(c.producer), "pdffonts", "qpdf",
                                       "pdftoppm", "mutool", "gs"});
            !missing.empty()) {
            GTEST_SKIP() << "not installed: " << missing;
        }
        TempDir dir;
        std::string failure;
        const std::string input = test::MakeCffDocument(c.producer, dir, failure);
        ASSERT_NE(input, "") << failure;
        ASSERT_EQ(cffFonts(input), c.fonts);

        const std::string output = dir.File("out.pdf");
        const TCleanResult result = Optimise(input, output, false);
        EXPECT_EQ(result.FontsConverted, c.converted);
        EXPECT_EQ(result.BytesSavedByFonts > 0, c.converted > 0);
        EXPECT_EQ(cffFonts(output), c.fonts);
        test::ExpectSameDocument(input, output, 1, c.what);
        test::ExpectSameDrawing(dir, {"mutool", "gs"}, input, output, 1);

        const std::string kept = dir.File("kept.pdf");
        const TCleanResult keptResult = Optimise(input, kept, true);
        EXPECT_EQ(keptResult.FontsConverted, 0);
        EXPECT_EQ(keptResult.BytesSavedByFonts, 0);
        if (c.converted > 0) {
            EXPECT_GT(result.SizeDecrease, keptResult.SizeDecrease);
        }
    }
}

// The programs are converted on the compression pool's threads: however many there are, and
// however the conversions interleave, the output is the same file.
TEST(FontLever, ConversionsOnThePoolWriteTheSameBytesWhateverTheThreads) {
    if (const std::string missing = test::MissingPrograms({"pdflatex"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    const std::string input = MadeByPdfTex(dir, kDocuments[1].preamble);
    std::string first;
    int32_t converted = 0;
    for (const unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(threads);
        const std::string output = dir.File("out" + std::to_string(threads) + ".pdf");
        const TCleanResult result = test::OptimiseFileStrongest(
            input, output, [threads](TTamsel& tamsel) { tamsel.Threads = threads; });
        if (first.empty()) {
            first = test::ReadFile(output);
            converted = result.FontsConverted;
            EXPECT_GE(converted, 4);
        } else {
            EXPECT_TRUE(test::ReadFile(output) == first) << "other bytes";
            EXPECT_EQ(result.FontsConverted, converted);
        }
    }
}

// Type 1 programs that no conversion should take: the run ends, the file is optimised, the
// program is written as it came (its bytes are in the output) and the page draws as before.
// A plain program in the same document converts: the others stay for their fault alone.
TEST(FontLever, HostileType1ProgramsStayAsTheyCameAndTheFileIsOptimised) {
    if (const std::string missing = test::MissingPrograms({"qpdf", "pdftoppm"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    const std::vector<std::pair<std::string, std::string>> glyphs = {
        {".notdef", "0 500 hsbw endchar"},
        {"A", "30 600 hsbw 40 0 rmoveto 400 hlineto 300 vlineto -400 hlineto closepath endchar"},
        {"B",
         "20 620 hsbw 0 0 rmoveto 200 0 rlineto 0 100 50 50 -100 0 rrcurveto closepath "
         "endchar"},
        {"C", "10 700 hsbw 50 0 rmoveto 1 callsubr closepath endchar"},
        {"D", "10 640 hsbw 0 0 rmoveto 300 0 rlineto 0 400 rlineto closepath endchar"}};
    const auto font = [&](std::vector<std::string> subrs, const std::string& clearExtra,
                          const std::string& privateExtra) {
        test::TType1Font made;
        made.glyphs = glyphs;
        made.subrs = std::move(subrs);
        made.clearExtra = clearExtra;
        made.privateExtra = privateExtra;
        return made;
    };
    // Subroutine 1 draws through a fan: nine levels of ten calls each.
    std::vector<std::string> fan = {"return"};
    for (int level = 1; level <= 9; ++level) {
        std::string body;
        for (int call = 0; call < 10; ++call) body += std::to_string(level + 1) + " callsubr ";
        fan.push_back(body + "return");
    }
    fan.push_back("1 0 rlineto return");
    test::TType1Font many = font({"return", "300 300 rlineto return"}, "", "");
    for (int i = 0; i < 70001 - 5; ++i) {
        many.glyphs.emplace_back("g" + std::to_string(i % 1000), "0 500 hsbw endchar");
    }
    struct THostileCase {
        const char* what;
        test::TType1Font font;
        int32_t converted;
        int32_t keptAfterFault;  // the budget ran out
    };
    const std::vector<std::string> plain = {"return", "300 300 rlineto return"};
    const THostileCase cases[] = {
        {"plain", font(plain, "", ""), 1, 0},
        {"a fan of subroutines", font(fan, "", ""), 0, 1},
        {"70,001 glyphs", many, 0, 0},
        {"/FontBBox beyond 64 bits",
         font(plain, "/FontBBox [0 -250 99999999999999999999 781] def\n", ""), 0, 0},
        {"/StdHW beyond 64 bits", font(plain, "", "/StdHW [99999999999999999999] def\n"), 0, 0}};
    for (const THostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string program = test::Type1Program(c.font);
        const std::string input = dir.File("in.pdf");
        test::WriteFile(input, test::Type1FontDocument(program));
        const std::string output = dir.File("out.pdf");
        const TCleanResult result = Optimise(input, output, false);
        EXPECT_FALSE(result.Cancelled);
        EXPECT_EQ(result.FontsConverted, c.converted);
        EXPECT_EQ(result.FontsKeptUnchanged, c.keptAfterFault);
        EXPECT_EQ(test::QpdfExpanded(output).find(program) != std::string::npos, c.converted == 0);
        test::ExpectSameDocument(input, output, 1, c.what);
    }
}

// Raises the cancel flag when the run begins its last phase, in which the fonts are converted.
struct CancelWhenOptimising final : PhaseWindow {
    std::atomic<bool>& cancel;
    explicit CancelWhenOptimising(std::atomic<bool>& flag) : cancel(flag) {}
    void SetPhase(TRunPhase phase) override {
        if (phase == TRunPhase::Optimising) cancel = true;
    }
};

// A cancel while the programs wait for the pool's threads (held by another run's work here)
// ends the run at once: it does not wait for the conversions.
TEST(FontLever, ACancelEndsTheRunWhileConversionsWaitForThreads) {
    if (const std::string missing = test::MissingPrograms({"pdflatex"}); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    const std::string input = MadeByPdfTex(dir, kDocuments[0].preamble);
    auto pool = std::make_shared<TCompressionPool>(1);
    std::promise<void> gate;
    auto held = pool->Queue.Submit([opened = gate.get_future()] { opened.wait(); });

    TPDFAnalyst analyst;
    analyst.LoadFromFile(input);
    TTamsel tamsel;
    tamsel.MaxCompression = true;
    tamsel.CompressionPool = pool;
    std::atomic<bool> cancel{false};
    CancelWhenOptimising phases(cancel);
    TCleanResult result;
    tamsel.Execute(
        &analyst, dir.File("out.pdf"), &cancel, [](int32_t, int32_t, int32_t, bool) {}, &phases,
        result);
    gate.set_value();
    held.get();
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.FontsConverted, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
}

}  // namespace
}  // namespace tamsel
