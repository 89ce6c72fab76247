/*
 * Checks integer parsing, rounded multiply-divide, thousands grouping and TBits growth and range
 * checks against fixed expected results.
 */
#include "platform/Conversions.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/Bits.h"
#include "platform/Exceptions.h"

namespace tamsel {
namespace {

TEST(Conversions, IntegersAreWholeSignedDecimalTexts) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12}, {"-5", -5},  {"+5", 5},      {"012", 12},        {"2147483647", INT_MAX},
        {"", -1},   {"+", -1},   {"-", -1},      {"1.5", -1},        {"12a", -1},
        {" 1", -1}, {"+-1", -1}, {"/Pages", -1}, {"2147483648", -1}, {"0x10", -1}};
    // Only an optional sign then decimal digits parse; spaces, hex, fractions, trailing letters
    // and 2147483648, one past INT_MAX, give the default.
    for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, -1), c.value) << c.text;
    EXPECT_EQ(StrToInt64Def("5000000000", -1), 5000000000LL);
    EXPECT_EQ(StrToInt("42"), 42);
    EXPECT_THROW(StrToInt("4x"), EConvertError);
}

TEST(Conversions, MulDivRoundsHalvesAwayFromZero) {
    // 1000/13 is 76.92, giving 77; 1/2 gives 1 and -1/2 gives -1, so halves round away from zero.
    EXPECT_EQ(MulDiv(10, 100, 13), 77);
    EXPECT_EQ(MulDiv(10, 100, 25), 40);
    EXPECT_EQ(MulDiv(1, 1, 2), 1);
    EXPECT_EQ(MulDiv(-1, 1, 2), -1);
    EXPECT_EQ(MulDiv(500000, 100, 499999), 100);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(Conversions, ThousandsAreGroupedWithCommas) {
    EXPECT_EQ(FormatThousands(0), "0");
    EXPECT_EQ(FormatThousands(999), "999");
    EXPECT_EQ(FormatThousands(1000000), "1,000,000");
    EXPECT_EQ(FormatThousands(-512), "-512");
    EXPECT_EQ(FormatThousands(-1234567), "-1,234,567");
    // INT64_MIN cannot be negated within int64, so its grouping is checked on its own.
    EXPECT_EQ(FormatThousands(INT64_MIN), "-9,223,372,036,854,775,808");
}

TEST(Bits, GrowsWithClearBitsAndRefusesOutOfRange) {
    TBits bits(70);
    bits.Set(69);
    bits.Set(3);
    EXPECT_TRUE(bits.Get(69));
    EXPECT_EQ(bits.Count(), 2);
    bits.SetSize(65);  // drops bit 69
    // Bit 69, dropped by the shrink, comes back clear; 200 then equals the size, so Get(200)
    // throws.
    bits.SetSize(200);
    EXPECT_FALSE(bits.Get(69));
    EXPECT_TRUE(bits.Get(3));
    EXPECT_THROW(bits.Get(200), EInvalidOperation);
    EXPECT_THROW(bits.Set(-1), EInvalidOperation);
}

}  // namespace
}  // namespace tamsel
