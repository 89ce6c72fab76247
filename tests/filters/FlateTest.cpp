// Flate: the encoder's output is zlib data that zlib itself inflates to the input at every
// level; the decoder keeps to its limits and keeps what came before damage.
#include "filters/Flate.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ReferenceCodecs.h"

namespace tamsel {
namespace {

std::string Text(size_t size) {
    std::string text;
    for (size_t i = 0; text.size() < size; ++i) {
        text +=
            "BT /F1 " + std::to_string(9 + i % 5) + " Tf (line " + std::to_string(i) + ") Tj ET\n";
    }
    text.resize(size);
    return text;
}

TEST(FlateEncode, ZlibInflatesItToTheInputAtEveryLevel) {
    const std::string text = Text(50000);
    // 0 and 13 lie outside libdeflate's levels and are taken as the nearest one.
    for (int level : {0, 1, 6, 9, 10, 12, 13}) {
        const std::string encoded = FlateEncode(text, level);
        EXPECT_LT(encoded.size(), text.size() / 4) << "level " << level;
        EXPECT_EQ(test::ZlibInflate(encoded), text) << "level " << level;
    }
    EXPECT_EQ(test::ZlibInflate(FlateEncode("", 10)), "");
}

TEST(FlateDecode, ReadsWhatZlibWrote) {
    const std::string text = Text(30000);
    std::string decoded;
    EXPECT_EQ(FlateDecode(test::ZlibDeflate(text, 9), decoded), TFlateStatus::Ok);
    EXPECT_EQ(decoded, text);
}

TEST(FlateDecode, DataThatExpandsMoreThanAThousandTimesIsTooLarge) {
    // Zeros deflate about 1,030 to 1, just above the limit.
    const std::string zeros(4'000'000, '\0');
    const std::string bomb = test::ZlibDeflate(zeros, 9);
    ASSERT_GT(zeros.size(), kMaxExpansion * bomb.size()) << "the fixture is no bomb";
    ASSERT_LT(bomb.size(), 4000u);

    std::string decoded;
    EXPECT_EQ(FlateDecode(bomb, decoded), TFlateStatus::TooLarge);
    EXPECT_LE(decoded.size(), kMaxExpansion * bomb.size());

    // The limit counts every encoded byte, so padding moves it: exactly a thousand times the
    // padded size fits, one byte of padding less does not.
    const std::string fits = bomb + std::string(4000 - bomb.size(), '\n');
    EXPECT_EQ(FlateDecode(fits, decoded), TFlateStatus::Ok);
    EXPECT_EQ(decoded, zeros);
    EXPECT_EQ(FlateDecode(fits.substr(0, 3999), decoded), TFlateStatus::TooLarge);
}

TEST(FlateDecode, DamagedDataGivesWhatCameBeforeTheDamage) {
    const std::string text = Text(200000);
    const std::string encoded = test::ZlibDeflate(text, 6);
    std::string wrongChecksum = encoded;
    wrongChecksum.back() = static_cast<char>(wrongChecksum.back() ^ 0x55);
    struct Case {
        const char* what;
        std::string encoded;
        size_t atLeast;  // decoded bytes that must come back
        size_t atMost;
    };
    const std::vector<Case> cases = {
        {"cut in half", encoded.substr(0, encoded.size() / 2), 1000, text.size() - 1},
        {"a wrong checksum", wrongChecksum, text.size(), text.size()},
        {"no zlib data at all", "not deflated", 0, 0},
    };
    for (const Case& c : cases) {
        std::string decoded;
        EXPECT_EQ(FlateDecode(c.encoded, decoded), TFlateStatus::Damaged) << c.what;
        EXPECT_GE(decoded.size(), c.atLeast) << c.what;
        EXPECT_LE(decoded.size(), c.atMost) << c.what;
        EXPECT_EQ(decoded, text.substr(0, decoded.size())) << c.what << ": not the data's start";
    }
}

}  // namespace
}  // namespace tamsel
