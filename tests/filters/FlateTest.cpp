// Flate: the encoder's output is zlib data that zlib itself inflates to the input at every
// level; the decoder keeps to its limits and keeps what came before damage.
#include "filters/Flate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A grey plot as PNG rows without filters: white, with a frame, a curve and a few marks, as
// an image of a drawing usually is.
std::string PlotRows(size_t width, size_t height) {
    std::string rows;
    for (size_t y = 0; y < height; ++y) {
        std::string row(width, '\xff');
        if (y % 40 == 0) row.assign(width, '\x00');
        row[0] = row[width - 1] = '\x00';
        const size_t curve = (y * y * 7 + y * 13) % width;
        row[curve] = '\x20';
        if (curve + 1 < width) row[curve + 1] = '\x80';
        rows += '\0' + row;
    }
    return rows;
}

// Words and numbers of a table of data: it deflates to about a third.
std::string Listing(size_t size) {
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "eps", "zeta", "eta"};
    std::string text;
    uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245 + 12345;
        text += words[(state >> 16) % 7];
        text += ' ' + std::to_string((state >> 8) % 100000) + '\n';
    }
    text.resize(size);
    return text;
}

TEST(FlateEncodeStrongest, IsNeverLargerThanTheLevelsThatSuitTheData) {
    const struct {
        const char* what;
        std::string data;
        std::vector<int> levels;
    } cases[] = {
        {"a plot, long runs", PlotRows(477, 164), {8, 9}},
        {"small text", Text(20000), {10}},
        {"a large listing", Listing(400000), {8, 10}},
    };
    for (const auto& c : cases) {
        for (const bool alsoZlib : {false, true}) {
            const std::string encoded = FlateEncodeStrongest(c.data, alsoZlib);
            EXPECT_EQ(test::ZlibInflate(encoded), c.data) << c.what;
            for (int level : c.levels) {
                EXPECT_LE(encoded.size(), FlateEncode(c.data, level).size())
                    << c.what << ", level " << level;
            }
            if (alsoZlib) {
                EXPECT_LE(encoded.size(), test::ZlibDeflate(c.data, 9).size()) << c.what;
            }
        }
    }
    // Where the levels disagree, the smaller wins: libdeflate's level 8 writes this plot larger
    // than its level 9.
    const std::string plot = PlotRows(477, 164);
    EXPECT_LT(FlateEncodeStrongest(plot, false).size(), FlateEncode(plot, 8).size());
    const std::string listing = Listing(400000);
    EXPECT_LT(FlateEncodeStrongest(listing, false).size(), FlateEncode(listing, 8).size());
}

// zlib is raced only where it can win: not after level 10 has beaten level 8 on large data
// (where it never came smaller and cost most), but on data of long runs and small data.
TEST(FlateEncodeStrongest, RacesZlibOnlyWhereLevel10DidNotWin) {
    const struct {
        const char* what;
        std::string data;
        bool level9, level10, zlib;
    } cases[] = {
        {"a plot, long runs", PlotRows(477, 164), true, false, true},
        {"small text", Text(20000), false, false, true},
        {"a large listing", Listing(400000), false, true, false},
    };
    for (const auto& c : cases) {
        TStrongestDeflateTrials trials;
        const std::string encoded = FlateEncodeStrongest(c.data, true, nullptr, &trials);
        EXPECT_EQ(test::ZlibInflate(encoded), c.data) << c.what;
        EXPECT_EQ(trials.Level9, c.level9) << c.what;
        EXPECT_EQ(trials.Level10, c.level10) << c.what;
        EXPECT_EQ(trials.Zlib, c.zlib) << c.what;
    }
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
