// Small Type 1 programs written here, each showing one feature of the format that the real
// fonts may not: lenIV -1, 0 and 4, hint replacement, flex, div, seac and an encoding with one
// glyph under two codes; and programs that must be refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FontOracle.h"
#include "fonts/FontError.h"
#include "fonts/Type1ToCff.h"

namespace tamsel::test {
namespace {

// The Type 1 encryption (the format's published algorithm), written here again so that the
// test does not judge the converter by its own decryption.
std::string Encrypt(const std::string& plain, uint16_t key, int prefix) {
    std::string cipher;
    uint16_t r = key;
    std::string data = std::string(static_cast<size_t>(prefix < 0 ? 0 : prefix), '\x2a') + plain;
    for (char c : data) {
        const auto byte = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ (r >> 8));
        r = static_cast<uint16_t>((byte + r) * 52845u + 22719u);
        cipher += static_cast<char>(byte);
    }
    return cipher;
}

// A charstring from text: numbers and operator names.
std::string Charstring(const std::string& text) {
    static const std::map<std::string, std::string> ops = {{"hstem", "\x01"},
                                                           {"vstem", "\x03"},
                                                           {"vmoveto", "\x04"},
                                                           {"rlineto", "\x05"},
                                                           {"hlineto", "\x06"},
                                                           {"vlineto", "\x07"},
                                                           {"rrcurveto", "\x08"},
                                                           {"closepath", "\x09"},
                                                           {"callsubr", "\x0a"},
                                                           {"return", "\x0b"},
                                                           {"hsbw", "\x0d"},
                                                           {"endchar", "\x0e"},
                                                           {"rmoveto", "\x15"},
                                                           {"hmoveto", "\x16"},
                                                           {"vhcurveto", "\x1e"},
                                                           {"hvcurveto", "\x1f"},
                                                           {"dotsection", "\x0c\x00"},
                                                           {"vstem3", "\x0c\x01"},
                                                           {"hstem3", "\x0c\x02"},
                                                           {"seac", "\x0c\x06"},
                                                           {"sbw", "\x0c\x07"},
                                                           {"div", "\x0c\x0c"},
                                                           {"callothersubr", "\x0c\x10"},
                                                           {"pop", "\x0c\x11"},
                                                           {"setcurrentpoint", "\x0c\x21"}};
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (const auto op = ops.find(word); op != ops.end()) {
            out += op->second;
            if (word == "dotsection") out += '\0';  // the literal's second byte is its end
            continue;
        }
        const long v = std::stol(word);
        if (v >= -107 && v <= 107) {
            out += static_cast<char>(v + 139);
        } else if (v >= 108 && v <= 1131) {
            out += static_cast<char>((v - 108) / 256 + 247);
            out += static_cast<char>((v - 108) % 256);
        } else if (v <= -108 && v >= -1131) {
            out += static_cast<char>((-v - 108) / 256 + 251);
            out += static_cast<char>((-v - 108) % 256);
        } else {
            out += '\xff';
            for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
        }
    }
    return out;
}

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
    std::string clear =
        "%!PS-AdobeFont-1.0: Handmade 001\n11 dict begin\n/FontName /Handmade def\n"
        "/FontType 1 def\n/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
        "/FontBBox {-13 -250 1003 781} readonly def\n" +
        clearExtra +
        "/FontInfo 2 dict dup begin /Notice (Made by a test \\(no rights\\)) readonly def end "
        "readonly def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        "dup 65 /A put\ndup 66 /B put\ndup 67 /C put\ndup 68 /D put\ndup 97 /A put\n"
        "dup 194 /acute put\ndup 200 /Aacute put\nreadonly def\ncurrentdict end\n"
        "currentfile eexec\n";
    std::string priv =
        "dup /Private 12 dict dup begin\n/RD{string currentfile exch readstring "
        "pop}executeonly def\n/ND{noaccess def}executeonly def\n/NP{noaccess put}"
        "executeonly def\n/BlueValues [-22 0 683 705 431 448 666] def\n"
        "/OtherBlues [-206 -194] def\n/BlueScale 0.04379 def\n/BlueShift 7 def\n"
        "/StdHW [31] def\n/StdVW [69.5] def\n/StemSnapH [22 31 40] def\n"
        "/ForceBold false def\n/MinFeature {16 16} def\n/password 5839 def\n";
    if (lenIV != 4) priv += "/lenIV " + std::to_string(lenIV) + " def\n";
    auto blob = [&](const std::string& code) {
        return lenIV < 0 ? Charstring(code) : Encrypt(Charstring(code), 4330, lenIV);
    };
    priv += "/Subrs " + std::to_string(kSubrs.size()) + " array\n";
    for (size_t i = 0; i < kSubrs.size(); ++i) {
        const std::string data = blob(kSubrs[i]);
        priv += "dup " + std::to_string(i) + " " + std::to_string(data.size()) + " RD " + data +
                " NP\n";
    }
    priv += "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const Glyph& glyph : glyphs) {
        const std::string data = blob(glyph.code);
        priv += std::string("/") + glyph.name + " " + std::to_string(data.size()) + " RD " + data +
                " ND\n";
    }
    priv +=
        "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
        "mark currentfile closefile\n";
    return clear + Encrypt(priv, 55665, 4) + std::string(512, '0') + "\ncleartomark\n";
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
