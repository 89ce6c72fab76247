// TrueType fonts that Debian installs, less the tables no PDF reader uses: every glyph renders
// as before (hinted too: the hinting programs stay), the checksums are right (fontTools checks
// each table's; the whole font sums to the format's constant), and what stays is the same.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FontOracle.h"
#include "fonts/TrueTypeTables.h"
#include "support/ChildProcess.h"
#include "support/FontToolsOracle.h"
#include "support/PdfBuilder.h"

namespace tamsel::test {
namespace {

uint32_t WholeSum(const std::string& font) {
    uint32_t sum = 0;
    for (size_t at = 0; at + 4 <= font.size(); at += 4) {
        sum += static_cast<uint32_t>(static_cast<uint8_t>(font[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(font[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(font[at + 2])) << 8 |
               static_cast<uint8_t>(font[at + 3]);
    }
    return sum;
}

class RealTrueTypeFont : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Fonts, RealTrueTypeFont,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                           "/usr/share/fonts/truetype/lato/Lato-Italic.ttf"));

TEST_P(RealTrueTypeFont, UnusedTablesGoAndEveryGlyphStays) {
    const std::string font = ReadFile(GetParam());
    const auto smaller = DropUnusedTrueTypeTables(font);
    ASSERT_TRUE(smaller);
    EXPECT_LT(smaller->size(), font.size());
    EXPECT_EQ(WholeSum(*smaller), 0xB1B0AFBAu);

    const TFontComparison comparison = CompareFontPrograms(font, *smaller);
    ASSERT_EQ(comparison.LoadError, "");
    EXPECT_GT(comparison.Glyphs, 100u);
    EXPECT_EQ(comparison.Different, std::vector<std::string>{}) << comparison.FirstDifference;
    EXPECT_EQ(comparison.HintedDifferent, 0u);

    // What stays is byte for byte what was there (head but for its checksum adjustment).
    TempDir dir;
    std::string expected;
    std::istringstream before(TrueTypeTablesByFontTools(dir, font));
    for (std::string line; std::getline(before, line);) {
        const std::string tag = line.substr(0, 4);
        if (tag != "name" && tag != "GSUB" && tag != "GPOS" && tag != "GDEF" && tag != "kern" &&
            tag != "gasp" && tag != "hdmx" && tag != "LTSH" && tag != "VDMX" && tag != "DSIG" &&
            tag != "FFTM" && tag != "PCLT" && tag != "MATH" && tag != "STAT" && tag != "meta" &&
            tag != "BASE" && tag != "JSTF") {
            expected += line + "\n";
        }
    }
    EXPECT_EQ(TrueTypeTablesByFontTools(dir, *smaller), expected);
}

TEST(TrueTypeTables, FontsWithNothingToDropOrNotTrueTypeAreLeftAlone) {
    const std::string font = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    const auto once = DropUnusedTrueTypeTables(font);
    ASSERT_TRUE(once);
    EXPECT_FALSE(DropUnusedTrueTypeTables(*once));                    // nothing left to drop
    EXPECT_FALSE(DropUnusedTrueTypeTables("OTTO" + font.substr(4)));  // CFF-based OpenType
    EXPECT_FALSE(DropUnusedTrueTypeTables(font.substr(0, 40)));       // a cut directory
}

}  // namespace
}  // namespace tamsel::test
