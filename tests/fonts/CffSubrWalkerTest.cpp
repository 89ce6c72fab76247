// The charstring walker on small hand-written Type 2 charstrings: hint mask lengths, the bias
// of large subroutine INDEXes, nested calls, flat output, and what it refuses to follow.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "fonts/CffSubrWalker.h"
#include "fonts/FontError.h"

namespace tamsel {
namespace {

// Type 2 operand bytes for small integers (-107..107).
std::string N(int value) {
    return std::string(1, static_cast<char>(value + 139));
}

// The pieces of a charstring joined.
std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (std::string_view part : parts) joined += part;
    return joined;
}

const std::string kHstem = "\x01", kVstem = "\x03", kCallSubr = "\x0A", kReturn = "\x0B",
                  kEndChar = "\x0E", kHintMask = "\x13", kRlineto = "\x05", kCallGSubr = "\x1D";

struct TWalk {
    explicit TWalk(std::vector<std::string> globalBodies, std::vector<std::string> localBodies)
        : globalText(std::move(globalBodies)), localText(std::move(localBodies)) {
        for (const std::string& body : globalText) globalViews.push_back(body);
        for (const std::string& body : localText) localViews.push_back(body);
    }
    // The glyph flat; throws as the walker does.
    std::string Run(const std::string& charstring) {
        global.emplace(globalViews);
        local.emplace(localViews);
        TFontBudget walked(1 << 20, nullptr);
        TFontBudget flattened(1 << 20, nullptr);
        TCffSubrWalker walker(*global, &*local, walked, flattened);
        std::string flat;
        walker.Walk(charstring, &flat);
        return flat;
    }
    std::vector<std::string> globalText, localText;
    std::vector<std::string_view> globalViews, localViews;
    std::optional<TCffSubrs> global, local;
};

struct TMaskCase {
    const char* what;
    int hstemPairs;
    int implicitPairs;  // before hintmask, an implicit vstem
    size_t maskBytes;
};

// The mask's last byte is 0x0A: read as an operator (a mask too short) it is a callsubr with
// nothing on the stack. After the mask comes a 16-bit operand: with one byte swallowed (a mask
// too long) its 0x00 is a reserved operator.
TEST(CffSubrWalker, HintMaskLengthFollowsStemsDeclaredAndImplicit) {
    const TMaskCase cases[] = {{"8 stems", 8, 0, 1},
                               {"9 stems", 8, 1, 2},
                               {"implicit only", 0, 3, 1},
                               {"with width", 4, 5, 2},
                               {"17 stems", 9, 8, 3}};
    for (const TMaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string glyph;
        if (std::string(c.what) == "with width") glyph += N(50);  // an odd count: the width
        for (int i = 0; i < c.hstemPairs; ++i) glyph += N(10 * i) + N(5);
        glyph += kHstem;
        for (int i = 0; i < c.implicitPairs; ++i) glyph += N(10 * i) + N(5);
        glyph += kHintMask + std::string(c.maskBytes - 1, '\xFF') + "\x0A";
        glyph += Cat({std::string_view("\x1C\x00\x05", 3), N(2), kRlineto, kEndChar});
        TWalk walk({}, {});
        EXPECT_EQ(walk.Run(glyph), glyph);
    }
}

TEST(CffSubrWalker, NestedCallsAreMarkedAndInlined) {
    // Global 1 (number -106) calls local 2 (number -105); local 0 and global 0 are unused.
    TWalk walk({N(9) + kReturn, N(-105) + kCallSubr + N(7) + kReturn},
               {N(1) + kReturn, N(2) + kReturn, N(3) + N(4) + kRlineto + kReturn});
    const std::string flat = walk.Run(N(5) + N(-106) + kCallGSubr + N(6) + kRlineto + kEndChar);
    EXPECT_EQ(flat, N(5) + N(3) + N(4) + kRlineto + N(7) + N(6) + kRlineto + kEndChar);
    EXPECT_EQ(walk.global->Used, (std::vector<bool>{false, true}));
    EXPECT_EQ(walk.local->Used, (std::vector<bool>{false, false, true}));
}

TEST(CffSubrWalker, EndCharInsideSubroutineEndsTheGlyph) {
    TWalk walk({}, {N(1) + N(2) + kRlineto + kEndChar});
    const std::string flat = walk.Run(N(-107) + kCallSubr + N(9) + "\x02");  // reserved after
    EXPECT_EQ(flat, N(1) + N(2) + kRlineto + kEndChar);
}

// Counts at the edges of the three biases: 107 below 1240 subroutines, 1131 below 33900,
// 32768 from there. Subroutine 5 holds the only stem, so a wrong bias throws or misses it.
TEST(CffSubrWalker, BiasDependsOnTheNumberOfSubroutines) {
    struct TBiasCase {
        size_t count;
        int bias;
    };
    for (const TBiasCase c : {TBiasCase{1239, 107}, TBiasCase{1240, 1131}, TBiasCase{33899, 1131},
                              TBiasCase{33900, 32768}}) {
        SCOPED_TRACE(c.count);
        std::vector<std::string> locals(c.count, kReturn);
        locals[5] = Cat({N(0), N(5), kHstem, kReturn});
        TWalk walk({}, locals);
        const int operand = 5 - c.bias;
        std::string call;
        call += '\x1C';  // a 16-bit operand
        call += static_cast<char>((operand >> 8) & 0xFF);
        call += static_cast<char>(operand & 0xFF);
        const std::string glyph = Cat({call, kCallSubr, kHintMask, "\x80", kEndChar});
        EXPECT_EQ(walk.Run(glyph), Cat({N(0), N(5), kHstem, kHintMask, "\x80", kEndChar}));
        for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(walk.local->Used[i], i == 5) << i;
    }
}

TEST(CffSubrWalker, GivesUpOnWhatItCannotFollow) {
    std::string recursive = N(-107) + kCallSubr + kReturn;  // local 0 calls itself
    std::string fraction = "\xFF";
    fraction += std::string("\xFF\x95\x80\x00", 4);  // -106.5 as 16.16
    const std::pair<const char*, std::string> cases[] = {
        {"computed number", N(-50) + N(-57) + "\x0C\x0A" + kCallSubr + kEndChar},  // add
        {"number with a fraction", fraction + kCallSubr + kEndChar},
        {"local out of range", N(-105) + kCallSubr + kEndChar},
        {"global out of range", N(-107) + kCallGSubr + kEndChar},
        {"empty stack", kCallSubr + kEndChar},
        {"nested past ten", N(-107) + kCallSubr + kEndChar},
        {"reserved operator", N(1) + "\x02" + kEndChar},
        {"return at top level", kReturn},
        {"stems after arithmetic", N(1) + N(2) + "\x0C\x18" + N(3) + kHstem + kEndChar}};
    for (const auto& [what, glyph] : cases) {
        SCOPED_TRACE(what);
        TWalk walk({}, {std::string(what) == std::string("nested past ten") ? recursive : kReturn,
                        kReturn});
        EXPECT_THROW(walk.Run(glyph), EFontNotConverted);
    }
    // The same call with a plain operand is followed.
    TWalk walk({}, {kReturn});
    EXPECT_EQ(walk.Run(N(-107) + kCallSubr + kEndChar), kEndChar);
}

}  // namespace
}  // namespace tamsel
