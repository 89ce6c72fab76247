// LZW decoding, judged against a plain encoder written for the tests: both code-width rules,
// every width, clear codes, data without its end code, and damaged codes.
#include "filters/Lzw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filters/Flate.h"
#include "support/ReferenceCodecs.h"

namespace tamsel {
namespace {

// Text with repeats, so that entries grow long and the table fills: codes reach 12 bits.
std::string Varied(size_t size) {
    std::string text;
    uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += "word" + std::to_string((state >> 16) % 500) + ' ';
    }
    text.resize(size);
    return text;
}

TEST(Lzw, DecodesWhatThePlainEncoderWrites) {
    struct Case {
        const char* name;
        std::string data;
        size_t clearEvery;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"one byte", "A", 0},
        // The code that names the entry being made (KwKwK).
        {"entry used as it is made", "ABABABABABABAAAAAAAAAAAAA", 0},
        {"every byte value",
         [] {
             std::string all;
             for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
             return all + all;
         }(),
         0},
        {"9 and 10 bits", Varied(900), 0},
        {"up to 12 bits", Varied(20000), 0},
        {"full tables, cleared", Varied(200000), 0},
        {"cleared often", Varied(5000), 300},
        {"cleared at a width change", Varied(5000), 253},
        {"one long run", std::string(100000, '\0'), 0},
    };
    for (const Case& c : cases) {
        for (const bool early : {true, false}) {
            const std::string what = std::string(c.name) + (early ? " early" : " late");
            const std::string encoded = test::LzwEncode(c.data, early, c.clearEvery);
            std::string decoded = "left over";
            ASSERT_TRUE(LzwDecode(encoded, decoded, early)) << what;
            EXPECT_TRUE(decoded == c.data) << what << ": " << decoded.size() << " bytes";
        }
    }
}

// Data read with the wrong width rule goes wrong once codes pass 9 bits: the rule matters.
TEST(Lzw, WidthRuleDecides) {
    const std::string data = Varied(20000);
    for (const bool early : {true, false}) {
        std::string decoded;
        const bool ok = LzwDecode(test::LzwEncode(data, early), decoded, !early);
        EXPECT_FALSE(ok && decoded == data) << early;
    }
}

TEST(Lzw, EndsAsReadersDo) {
    const std::string data = Varied(3000);
    std::string decoded;
    // Without the end code: everything that was written.
    ASSERT_TRUE(LzwDecode(test::LzwEncode(data, true, 0, false), decoded));
    EXPECT_TRUE(decoded == data);
    // Bytes after the end code are not data.
    ASSERT_TRUE(LzwDecode(test::LzwEncode(data, true) + "garbage", decoded));
    EXPECT_TRUE(decoded == data);
    // Cut short: a prefix of the data.
    const std::string encoded = test::LzwEncode(data, true);
    ASSERT_TRUE(LzwDecode(encoded.substr(0, encoded.size() / 2), decoded));
    EXPECT_GT(decoded.size(), 0u);
    EXPECT_LT(decoded.size(), data.size());
    EXPECT_EQ(decoded, data.substr(0, decoded.size()));
}

TEST(Lzw, RefusesCodesTheTableDoesNotHold) {
    const std::vector<std::pair<const char*, std::vector<uint32_t>>> cases = {
        {"code past the next entry", {256, 'A', 300}},
        {"entry code first after a clear", {256, 258}},
        {"entry code right after a clear", {256, 'A', 'B', 258, 256, 259}},
    };
    for (const auto& [name, codes] : cases) {
        std::string decoded;
        EXPECT_FALSE(LzwDecode(test::LzwCodes(codes, true), decoded)) << name;
    }
}

TEST(Lzw, StopsAtTheDecodingLimit) {
    // Each code the entry being made, one byte longer than the last: 7 MB per table from 5 KB,
    // tables until the data would pass the limit.
    std::vector<uint32_t> codes;
    size_t total = 0;
    while (total <= kMaxDecodedSize) {
        codes.push_back(256);
        codes.push_back('x');
        total += 1;
        for (uint32_t code = 258; code < 4000; ++code) {
            codes.push_back(code);
            total += code - 256;
        }
    }
    std::string decoded;
    EXPECT_FALSE(LzwDecode(test::LzwCodes(codes, true), decoded));
    EXPECT_LE(decoded.size(), kMaxDecodedSize + 4096);
}

}  // namespace
}  // namespace tamsel
