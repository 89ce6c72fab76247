// Font programs crafted to make a converter run long, grow without end, overflow or write a
// font the format cannot hold: each ends soon with the font kept as it is (the converter
// throws EFontNotConverted, or EFontBudgetExhausted where a work budget ran out), and the
// budgets that several conversions share add up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fonts/FontBudget.h"
#include "fonts/FontError.h"
#include "fonts/TrueTypeTables.h"
#include "fonts/Type1ToCff.h"
#include "support/PdfBuilder.h"
#include "support/Type1Programs.h"

namespace tamsel::test {
namespace {

using TGlyphs = std::vector<std::pair<std::string, std::string>>;

const TGlyphs kPlainGlyphs = {
    {".notdef", "0 500 hsbw endchar"},
    {"A",
     "30 600 hsbw 0 50 hstem 40 0 rmoveto 400 hlineto 300 vlineto -400 hlineto closepath "
     "endchar"},
    {"B",
     "20 620 hsbw 0 0 rmoveto 200 0 rlineto 0 100 50 50 -100 0 rrcurveto closepath "
     "endchar"}};

TType1Font PlainFont() {
    TType1Font font;
    font.glyphs = kPlainGlyphs;
    font.subrs = {"return"};
    return font;
}

// Subroutines 0 to depth-1 each call the next `fan` times; the last holds `leaf`. A glyph
// calling subroutine 0 would run fan^depth leaves.
TType1Font FanOfSubroutines(int depth, int fan, const std::string& leaf, size_t glyphs) {
    TType1Font font = PlainFont();
    font.subrs.clear();
    for (int level = 0; level < depth; ++level) {
        std::string body;
        for (int call = 0; call < fan; ++call) body += std::to_string(level + 1) + " callsubr ";
        font.subrs.push_back(body + "return");
    }
    font.subrs.push_back(leaf + " return");
    for (size_t i = 0; i < glyphs; ++i) {
        font.glyphs.emplace_back("F" + std::to_string(i),
                                 "0 500 hsbw 0 0 rmoveto 0 callsubr closepath endchar");
    }
    return font;
}

// 70,001 glyphs under 1,000 names: few enough strings, too many glyphs for a CFF INDEX.
TType1Font ManyGlyphs() {
    TType1Font font = PlainFont();
    for (size_t i = 0; i < 70001 - kPlainGlyphs.size(); ++i) {
        font.glyphs.emplace_back("g" + std::to_string(i % 1000), "0 500 hsbw endchar");
    }
    return font;
}

TType1Font WithGlyph(const std::string& code) {
    TType1Font font = PlainFont();
    font.glyphs.emplace_back("Z", code);
    return font;
}

std::string ManyStems() {
    std::string code = "0 500 hsbw";
    for (int i = 0; i < 100; ++i) code += " " + std::to_string(10 * i) + " 5 hstem";
    return code + " 0 0 rmoveto 10 0 rlineto closepath endchar";
}

TType1Font WithEntries(const std::string& clear, const std::string& priv) {
    TType1Font font = PlainFont();
    font.clearExtra = clear;
    font.privateExtra = priv;
    return font;
}

TType1Font LenIVWritten(const std::string& text) {
    TType1Font font = PlainFont();
    font.lenIVWritten = text;
    return font;
}

struct THostile {
    const char* what;
    TType1Font font;
    bool budget;  // kept because a work budget ran out
};

TEST(HostileType1, EveryHostileProgramEndsSoonAndStaysAsItIs) {
    const THostile cases[] = {
        {"a fan of subroutines drawing", FanOfSubroutines(9, 10, "1 0 rlineto", 1), true},
        {"a fan of subroutines adding stems", FanOfSubroutines(9, 10, "7 3 hstem", 1), true},
        {"a fan of empty subroutines", FanOfSubroutines(9, 12, "", 1), true},
        {"70,001 glyphs", ManyGlyphs(), false},
        {"/FontBBox beyond 64 bits",
         WithEntries("/FontBBox [0 -250 99999999999999999999 781] def\n", ""), false},
        {"/FontBBox beyond 32 bits", WithEntries("/FontBBox [0 -250 4294967296 781] def\n", ""),
         false},
        {"/StdHW beyond 64 bits", WithEntries("", "/StdHW [99999999999999999999] def\n"), false},
        {"/OtherBlues beyond 64 bits",
         WithEntries("", "/OtherBlues [-99999999999999999999 -194] def\n"), false},
        {"/OtherBlues a word", WithEntries("", "/OtherBlues foo def\n"), false},
        {"/lenIV beyond 64 bits", LenIVWritten("99999999999999999999"), false},
        {"div by zero", WithGlyph("0 500 hsbw 1 0 div pop endchar"), false},
        {"div overflowing", WithGlyph("0 500 hsbw 2147483647 1 65536 div div endchar"), false},
        {"coordinates beyond 2^31 units",
         WithGlyph("0 500 hsbw 0 0 rmoveto 2147483647 0 rlineto 2147483647 0 rlineto endchar"),
         false},
        {"101 stems in one set", WithGlyph(ManyStems()), false},
    };
    for (const THostile& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = Type1Program(c.font);
        const auto start = std::chrono::steady_clock::now();
        try {
            ConvertType1ToCff(program);
            ADD_FAILURE() << "converted";
        } catch (const EFontBudgetExhausted& e) {
            EXPECT_TRUE(c.budget) << e.what();
        } catch (const EFontNotConverted& e) {
            EXPECT_FALSE(c.budget) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
    // Without its fault, the same font converts: each case fails for its fault alone.
    EXPECT_NO_THROW(ConvertType1ToCff(Type1Program(PlainFont())));
    EXPECT_NO_THROW(ConvertType1ToCff(Type1Program(FanOfSubroutines(3, 4, "1 0 rlineto", 2))));
}

// Any negative lenIV means charstrings in the clear, however far below zero it lies.
TEST(HostileType1, ALenIVFarBelowZeroReadsAsMinusOne) {
    TType1Font font = PlainFont();
    font.lenIV = -1;
    const std::string expected = ConvertType1ToCff(Type1Program(font));
    font.lenIVWritten = "-99999999999999999999";
    EXPECT_EQ(ConvertType1ToCff(Type1Program(font)), expected);
}

// The file's budget is one counter for every conversion of the run: what each spends is taken
// from it, whatever the threads, and what a conversion drew but did not spend goes back.
TEST(FontBudget, ConversionsOnThreadsShareTheFileBudget) {
    const std::string program = Type1Program(FanOfSubroutines(3, 4, "1 0 rlineto", 20));
    TFontFileBudget alone(kFontFileBudget);
    ConvertType1ToCff(program, &alone);
    const uint64_t spent = kFontFileBudget - alone.load();
    ASSERT_GT(spent, 0u);

    TFontFileBudget shared(kFontFileBudget);
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 5; ++k) ConvertType1ToCff(program, &shared);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(kFontFileBudget - shared.load(), 20 * spent);

    // The font's own budget refuses before the file is drawn on: what it refused stays there.
    TFontFileBudget file(1000);
    {
        TFontBudget font(100, &file);
        font.Spend(60);
        EXPECT_THROW(font.Spend(41), EFontBudgetExhausted);
        font.Spend(40);
        EXPECT_EQ(file.load(), 0u);  // drawn in one chunk, all of it
    }
    EXPECT_EQ(file.load(), 900u);  // the unspent part came back

    // Less than one conversion needs: it stops, and the next one finds nothing left either.
    TFontFileBudget scarce(spent - 1);
    EXPECT_THROW(ConvertType1ToCff(program, &scarce), EFontBudgetExhausted);
    EXPECT_THROW(ConvertType1ToCff(program, &scarce), EFontBudgetExhausted);
    TFontFileBudget enough(spent);
    EXPECT_NO_THROW(ConvertType1ToCff(program, &enough));
    EXPECT_EQ(enough.load(), 0u);
}

// A TrueType directory of `count` records: the font's own, then copies of its largest table's
// record under other tags, all naming the same bytes. The font's tables follow the directory.
std::string OverlappingDirectory(const std::string& font, size_t count) {
    const auto read16 = [&](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(font[at]) << 8 |
                                   static_cast<uint8_t>(font[at + 1]));
    };
    const auto read32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(font[at + i]);
        return v;
    };
    const size_t own = read16(4);
    const uint32_t shift = static_cast<uint32_t>((count - own) * 16);
    std::string out = font.substr(0, 12);
    out[4] = static_cast<char>(count >> 8);
    out[5] = static_cast<char>(count & 0xFF);
    size_t largest = 0;
    for (size_t i = 0; i < own; ++i) {
        std::string record = font.substr(12 + i * 16, 16);
        const uint32_t offset = read32(12 + i * 16 + 8) + shift;
        for (size_t b = 0; b < 4; ++b) record[8 + b] = static_cast<char>(offset >> (24 - 8 * b));
        out += record;
        if (read32(12 + i * 16 + 12) > read32(12 + largest * 16 + 12)) largest = i;
    }
    std::string copy = out.substr(12 + largest * 16, 16);
    for (size_t i = own; i < count; ++i) {
        copy[0] = static_cast<char>('a' + i % 26);  // a tag of its own, kept
        copy[1] = static_cast<char>('a' + i / 26 % 26);
        copy[2] = static_cast<char>('a' + i / 676 % 26);
        copy[3] = static_cast<char>('0' + i / 17576 % 10);
        out += copy;
    }
    return out + font.substr(12 + own * 16);
}

TEST(HostileTrueType, RecordsNamingTheSameBytesKeepTheFontAsItIs) {
    const std::string font = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    const size_t own =
        static_cast<size_t>(static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]));
    // The directory rebuilt with its own records only is still a font that loses tables.
    EXPECT_TRUE(DropUnusedTrueTypeTables(OverlappingDirectory(font, own)));
    for (const size_t count : {size_t{2000}, size_t{65535}}) {
        SCOPED_TRACE(count);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DropUnusedTrueTypeTables(OverlappingDirectory(font, count)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

}  // namespace
}  // namespace tamsel::test
