// Small Type 1 programs written here, each showing one feature of the format that the real
// fonts may not: lenIV -1, 0 and 4, hint replacement, flex, div, seac and an encoding with one
// glyph under two codes; and programs that must be refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontOracle.h"
#include "fonts/FontError.h"
#include "fonts/Type1ToCff.h"
#include "support/Type1Programs.h"

namespace tamsel::test {
namespace {

struct Glyph {
    const char* name;
    const char* code;
};

const std::vector<std::string> kSubrs = {
    "3 0 callothersubr pop pop setcurrentpoint return",  // flex end
    "0 1 callothersubr return",                          // flex start
    "0 2 callothersubr return",                          // flex point
    "return",
    "40 60 hstem 300 50 hstem 90 70 vstem return",  // a second set of hints
};

const std::vector<Glyph> kGlyphs = {
    {".notdef", "0 500 hsbw endchar"},
    // Hints replaced halfway, stems relative to the side bearing, dotsection dropped.
    {"A",
     "30 600 hsbw 0 50 hstem 400 40 hstem 20 60 vstem 40 0 rmoveto 400 hlineto 300 vlineto "
     "4 1 3 callothersubr pop callsubr dotsection -400 hlineto closepath "
     "100 100 rmoveto 50 0 rlineto 0 50 rlineto -50 0 rlineto closepath endchar"},
    // A flex in the middle of a path, and curves of every form.
    {"B",
     "20 620 hsbw 0 0 rmoveto 200 0 rlineto 1 callsubr 50 0 rmoveto 2 callsubr 0 0 rmoveto "
     "2 callsubr 50 10 rmoveto 2 callsubr 50 10 rmoveto 2 callsubr 50 0 rmoveto 2 callsubr "
     "50 -10 rmoveto 2 callsubr 50 -10 rmoveto 2 callsubr 50 520 0 0 callsubr "
     "0 100 50 50 -100 0 rrcurveto 0 50 -50 50 vhcurveto -100 -20 -20 -50 hvcurveto closepath "
     "endchar"},
    // Fractions from div.
    {"C",
     "10 7001 10 div hsbw 0 0 rmoveto 1001 4 div 0 rlineto 0 333 3 div rlineto "
     "-2001 8 div 10 3 div rlineto closepath endchar"},
    // sbw, hstem3 and vstem3.
    {"D",
     "25 10 640 0 sbw 0 20 200 20 400 20 hstem3 10 30 100 30 200 30 vstem3 0 0 rmoveto "
     "300 0 rlineto 0 400 rlineto closepath endchar"},
    {"acute", "100 333 hsbw 50 500 rmoveto 100 100 rlineto -30 10 rlineto closepath endchar"},
    // The accent's side bearing differs from the base's: its origin moves by adx - asb.
    {"Aacute", "30 600 hsbw 100 150 80 65 194 seac"},
};

std::string Program(int lenIV, const std::vector<Glyph>& glyphs,
                    const std::string& clearExtra = "") {
    TType1Font font;
    font.lenIV = lenIV;
    for (const Glyph& glyph : glyphs) font.glyphs.emplace_back(glyph.name, glyph.code);
    font.subrs = kSubrs;
    font.clearExtra = clearExtra;
    return Type1Program(font);
}

class HandmadeLenIV : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(LenIV, HandmadeLenIV, ::testing::Values(-1, 0, 4));

TEST_P(HandmadeLenIV, EveryGlyphAndCodeSurvives) {
    const std::string program = Program(GetParam(), kGlyphs);
    const std::string cff = ConvertType1ToCff(program);
    const TFontComparison comparison = CompareFontPrograms(program, cff);
    ASSERT_EQ(comparison.LoadError, "");
    EXPECT_EQ(comparison.Glyphs, kGlyphs.size());
    EXPECT_EQ(comparison.Different, std::vector<std::string>{}) << comparison.FirstDifference;
    EXPECT_EQ(comparison.EncodingDifferences, 0u);
}

struct Refused {
    const char* what;
    std::string program;
};

TEST(HandmadeType1, ProgramsNotUnderstoodAreRefused) {
    auto withGlyph = [](const char* code) {
        std::vector<Glyph> glyphs = kGlyphs;
        glyphs.push_back({"Z", code});
        return Program(4, glyphs);
    };
    const Refused cases[] = {
        {"a multiple master font", Program(4, kGlyphs, "/WeightVector [0.5 0.5] def\n")},
        {"a stroked font", Program(4, kGlyphs, "/PaintType 2 def\n")},
        {"OtherSubr 12 (counter control)", withGlyph("0 500 hsbw 0 12 callothersubr endchar")},
        {"a vertical width", withGlyph("0 0 500 20 sbw endchar")},
        {"a line after closepath without a moveto",
         withGlyph("0 500 hsbw 10 10 rmoveto 10 0 rlineto closepath 0 10 rlineto endchar")},
        {"a charstring without endchar", withGlyph("0 500 hsbw 10 10 rmoveto")},
        {"seac naming a glyph the font lacks", withGlyph("0 500 hsbw 0 0 0 66 200 seac")},
        {"a missing subroutine", withGlyph("0 500 hsbw 9 callsubr endchar")},
        {"no eexec part", "%!FontType1\n/FontName /X def /FontBBox [0 0 1 1] def\n"},
    };
    for (const Refused& c : cases) {
        EXPECT_THROW(ConvertType1ToCff(c.program), EFontNotConverted) << c.what;
    }
    // The same program without the fault converts: the cases fail for their fault alone.
    EXPECT_NO_THROW(ConvertType1ToCff(Program(4, kGlyphs)));
}

}  // namespace
}  // namespace tamsel::test
