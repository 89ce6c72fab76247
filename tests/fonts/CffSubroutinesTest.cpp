// CFF font programs that Debian's producers embed, made at test time and taken out of the PDF
// with mutool: each written again without its unused subroutines and flat, and compared glyph
// by glyph with the original in FreeType.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "FontOracle.h"
#include "fonts/CffSubroutines.h"
#include "fonts/FontError.h"
#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {
namespace {

// cairo keeps a subset's whole subroutine INDEXes; its CID-keyed fonts keep the FDArray's
// dictionaries that the glyphs use.
const char kCairoScript[] = R"(import cairo, sys
s = cairo.PDFSurface(sys.argv[1], 300, 200)
c = cairo.Context(s)
c.select_font_face(sys.argv[2])
c.set_font_size(18)
c.move_to(10, 40); c.show_text("Hello fi ffl AVA 0123 \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8")
c.move_to(10, 80); c.show_text("\u6f22\u5b57\u3068\u304b\u306a \ud55c\uad6d\uc5b4 \u4e2d\u6587 \u03a9mega")
s.finish()
)";

const char kPostScript[] = R"(/NimbusRoman-Regular findfont 24 scalefont setfont
72 700 moveto (Hello world, fi ffl AVAWAY 0123) show
/NimbusSans-Bold findfont 18 scalefont setfont 72 650 moveto (Quick brown fox jumps) show
showpage
)";

const char kLuaLaTeX[] = R"(\documentclass{article}\usepackage{fontspec}
\setmainfont{Latin Modern Roman}
\begin{document}Hello world, Caf\'e na\"ive, fi ffl --- 12345\end{document}
)";

struct TProducer {
    const char* what;
    const char* program;  // what must be installed
    bool keepsSubroutines;
};

// Noto Serif CJK: CID-keyed, five font dictionaries with local subroutines (INDEXes of up to
// 26,095, biased by 1131), FDSelect format 0, subroutines calling subroutines. Nimbus Roman:
// name-keyed with an encoding, and CID-keyed with one dictionary. Ghostscript and LuaTeX write flat
// charstrings (FDSelect format 3).
const TProducer kProducers[] = {{"cairo Noto Serif CJK JP", "/usr/bin/python3", true},
                                {"cairo Nimbus Roman", "/usr/bin/python3", true},
                                {"ghostscript", "ps2pdf", false},
                                {"lualatex", "lualatex", false}};

// Makes the document in `dir` and returns its path.
std::string MakeDocument(const TProducer& producer, const TempDir& dir) {
    const std::string what = producer.what;
    ChildOptions inDir;
    inDir.workingDirectory = dir.Path().string();
    ChildResult made;
    if (what.rfind("cairo ", 0) == 0) {
        WriteFile(dir.File("make.py"), kCairoScript);
        made = RunChild({"/usr/bin/python3", "make.py", "in.pdf", what.substr(6)}, inDir);
    } else if (what == "ghostscript") {
        WriteFile(dir.File("in.ps"), kPostScript);
        made = RunChild({"ps2pdf", "in.ps", "in.pdf"}, inDir);
    } else {
        WriteFile(dir.File("in.tex"), kLuaLaTeX);
        made = RunChild({"lualatex", "-interaction=batchmode", "in.tex"}, inDir);
    }
    EXPECT_TRUE(made.Exited(0)) << made.Describe();
    return dir.File("in.pdf");
}

class RealCffFont : public ::testing::TestWithParam<TProducer> {};

INSTANTIATE_TEST_SUITE_P(Producers, RealCffFont, ::testing::ValuesIn(kProducers));

TEST_P(RealCffFont, EveryGlyphRendersAsBefore) {
    const TProducer& producer = GetParam();
    if (const std::string missing = MissingPrograms({producer.program, "mutool"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    const std::string pdf = MakeDocument(producer, dir);
    ChildOptions inDir;
    inDir.workingDirectory = dir.Path().string();
    const ChildResult extracted = RunChild({"mutool", "extract", pdf}, inDir);
    ASSERT_TRUE(extracted.Exited(0)) << extracted.Describe();
    size_t fonts = 0;
    for (const auto& file : std::filesystem::directory_iterator(dir.Path())) {
        const std::string extension = file.path().extension().string();
        if (extension != ".cff" && extension != ".cid") continue;
        ++fonts;
        SCOPED_TRACE(file.path().filename().string());
        const std::string program = ReadFile(file.path());
        const auto start = std::chrono::steady_clock::now();
        TCffRewrites rewrites;
        try {
            rewrites = RewriteCffSubroutines(program);
        } catch (const EFontNotConverted& e) {
            FAIL() << e.what();
        }
        const auto took =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        for (const std::string* rewritten : {&rewrites.Pruned, &rewrites.Flat}) {
            const TFontComparison comparison = CompareFontPrograms(program, *rewritten);
            ASSERT_EQ(comparison.LoadError, "");
            EXPECT_GT(comparison.Glyphs, 1u);
            EXPECT_EQ(comparison.Different, std::vector<std::string>{})
                << comparison.FirstDifference;
            EXPECT_EQ(comparison.HintedDifferent, 0u);
            EXPECT_EQ(comparison.EncodingDifferences, 0u);
        }
        if (producer.keepsSubroutines) {
            EXPECT_LT(rewrites.Pruned.size(), program.size());
            EXPECT_LT(rewrites.Flat.size(), program.size());
        } else {
            EXPECT_EQ(rewrites.Pruned, rewrites.Flat);
        }
        // Figures for the notes, not limits.
        std::cout << producer.what << " " << file.path().filename().string() << ": "
                  << program.size() << " -> " << rewrites.Pruned.size() << " pruned, "
                  << rewrites.Flat.size() << " flat, " << took.count() << " ms\n";
    }
    EXPECT_GE(fonts, 1u);
}

}  // namespace
}  // namespace tamsel::test
