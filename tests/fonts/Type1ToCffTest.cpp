// Type 1 fonts that Debian installs, each rewritten as CFF and compared glyph by glyph.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "FontOracle.h"
#include "fonts/FontError.h"
#include "fonts/Type1ToCff.h"

namespace tamsel::test {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RealType1Font : public ::testing::TestWithParam<const char*> {};

// Computer Modern (hint replacement, flex, many Subrs), Latin Modern (large, seac accents)
// and URW's fonts (custom OtherSubrs use, StandardEncoding).
INSTANTIATE_TEST_SUITE_P(
    Fonts, RealType1Font,
    ::testing::Values("/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb",
                      "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmmi10.pfb",
                      "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmsy10.pfb",
                      "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmex10.pfb",
                      "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmtt10.pfb",
                      "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb",
                      "/usr/share/texmf/fonts/type1/public/lm/lmri10.pfb",
                      "/usr/share/texmf/fonts/type1/public/lm/lmsy10.pfb",
                      "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb",
                      "/usr/share/fonts/X11/Type1/NimbusSans-Bold.pfb",
                      "/usr/share/fonts/X11/Type1/StandardSymbolsPS.pfb"));

TEST_P(RealType1Font, EveryGlyphRendersAsBefore) {
    const std::string program = ProgramFromPfb(ReadFile(GetParam()));
    const auto start = std::chrono::steady_clock::now();
    std::string cff;
    try {
        cff = ConvertType1ToCff(program);
    } catch (const EFontNotConverted& e) {
        FAIL() << e.what();
    }
    const auto took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    const TFontComparison comparison = CompareFontPrograms(program, cff);
    ASSERT_EQ(comparison.LoadError, "");
    EXPECT_GT(comparison.Glyphs, 1u);
    EXPECT_EQ(comparison.Different, std::vector<std::string>{}) << comparison.FirstDifference;
    EXPECT_EQ(comparison.EncodingDifferences, 0u);
    // Latin Modern's whole fonts share much through subroutines: flat, they grow (the PDF
    // lever keeps such a font unless it deflates smaller).
    if (std::string(GetParam()).find("/lm/lmr") == std::string::npos) {
        EXPECT_LT(cff.size(), program.size());
    }
    // Figures for the notes, not limits.
    std::cout << GetParam() << ": " << comparison.Glyphs << " glyphs, " << program.size() << " -> "
              << cff.size() << " bytes, " << took.count() << " ms, " << comparison.HintedDifferent
              << " differ when hinted\n";
}

}  // namespace
}  // namespace tamsel::test
