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
#include "support/CffDocuments.h"
#include "support/ChildProcess.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {
namespace {

struct TProducer {
    const char* what;
    TCffProducer producer;
    bool keepsSubroutines;
};

// Noto Serif CJK: CID-keyed, five font dictionaries with local subroutines (INDEXes of up to
// 26,095, biased by 1131), FDSelect format 0, subroutines calling subroutines. Nimbus Roman:
// name-keyed with an encoding, and CID-keyed with one dictionary (FDSelect format 3).
// Ghostscript and LuaTeX write flat charstrings: nothing to drop.
const TProducer kProducers[] = {{"cairo Noto Serif CJK", TCffProducer::CairoNotoSerifCjk, true},
                                {"cairo Nimbus Roman", TCffProducer::CairoNimbusRoman, true},
                                {"ghostscript", TCffProducer::Ghostscript, false},
                                {"lualatex", TCffProducer::LuaLaTeX, false}};

class RealCffFont : public ::testing::TestWithParam<TProducer> {};

INSTANTIATE_TEST_SUITE_P(Producers, RealCffFont, ::testing::ValuesIn(kProducers));

TEST_P(RealCffFont, EveryGlyphRendersAsBefore) {
    const TProducer& producer = GetParam();
    if (const std::string missing =
            MissingPrograms({CffProducerProgram(producer.producer), "mutool"});
        !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing;
    }
    TempDir dir;
    std::string failure;
    const std::string pdf = MakeCffDocument(producer.producer, dir, failure);
    ASSERT_NE(pdf, "") << failure;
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
        if (!producer.keepsSubroutines) {
            // Nothing to drop: the program stays as it is.
            EXPECT_THROW(RewriteCffSubroutines(program), EFontNotConverted);
            continue;
        }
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
        EXPECT_LT(rewrites.Pruned.size(), program.size());
        EXPECT_LT(rewrites.Flat.size(), program.size());
        // Figures for the notes, not limits.
        std::cout << producer.what << " " << file.path().filename().string() << ": "
                  << program.size() << " -> " << rewrites.Pruned.size() << " pruned, "
                  << rewrites.Flat.size() << " flat, " << took.count() << " ms\n";
    }
    EXPECT_GE(fonts, 1u);
}

}  // namespace
}  // namespace tamsel::test
