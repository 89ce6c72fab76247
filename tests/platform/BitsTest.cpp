// The walk over the set bits of a sparse set.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Bits.h"

namespace tamsel {
namespace {

std::vector<int64_t> SetBits(const TBits& bits) {
    std::vector<int64_t> found;
    for (int64_t n = bits.NextSet(0); n >= 0; n = bits.NextSet(n + 1)) found.push_back(n);
    return found;
}

TEST(Bits, NextSetFindsEverySetBitInOrder) {
    const std::vector<std::vector<int64_t>> cases = {
        {}, {0}, {63}, {64}, {0, 1, 2}, {5, 63, 64, 127, 128, 1000}, {8388607}};
    for (const auto& expected : cases) {
        TBits bits(8388608);
        for (int64_t n : expected) bits.Set(n);
        EXPECT_EQ(SetBits(bits), expected);
    }
}

TEST(Bits, NextSetStopsAtTheSizeAndStartsAnywhere) {
    TBits bits(70);
    bits.Set(69);
    EXPECT_EQ(bits.NextSet(-5), 69);
    EXPECT_EQ(bits.NextSet(69), 69);
    EXPECT_EQ(bits.NextSet(70), -1);
    bits.SetSize(69);  // the bit past the new size must not be found again
    EXPECT_EQ(bits.NextSet(0), -1);
    EXPECT_EQ(TBits().NextSet(0), -1);
}

}  // namespace
}  // namespace tamsel
