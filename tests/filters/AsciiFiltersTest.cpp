// The text encodings of binary data, as PDF defines them: hex digits up to ">", and base-85
// groups of five characters up to "~>" with "z" for four zero bytes.
#include "filters/AsciiFilters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamsel {
namespace {

using namespace std::string_literals;

TEST(AsciiHexDecode, ReadsDigitsOfEitherCaseAcrossWhiteSpace) {
    struct Case {
        const char* encoded;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"48656c6C6f>", "Hello"},
        {"48 65\n6c\t6c 6f", "Hello"},
        {"414>", "A@"},  // an odd last digit stands for a 0 after it
        {">", ""},
        {"00ff>trailing", "\x00\xff"s},
    };
    for (const Case& c : cases) {
        std::string decoded;
        EXPECT_TRUE(AsciiHexDecode(c.encoded, decoded)) << c.encoded;
        EXPECT_EQ(decoded, c.decoded) << c.encoded;
    }
    std::string decoded;
    EXPECT_FALSE(AsciiHexDecode("4G>", decoded));
}

TEST(Ascii85Decode, ReadsGroupsZerosAndAShortLastGroup) {
    struct Case {
        const char* encoded;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"87cURD]i,\"Ebo80~>", "Hello World!"},
        {"87cUR\nD]i,\"\nEbo80~>", "Hello World!"},
        {"z~>", "\0\0\0\0"s},
        {"zz!!~>", "\0\0\0\0\0\0\0\0\0"s},
        {"87cURDZ~>", "Hello"},  // two characters stand for one byte
        {"~>", ""},
    };
    for (const Case& c : cases) {
        std::string decoded;
        EXPECT_TRUE(Ascii85Decode(c.encoded, decoded)) << c.encoded;
        EXPECT_EQ(decoded, c.decoded) << c.encoded;
    }
    for (const char* bad : {"87cUR8~>",  // one character cannot end a group
                            "s8W-\"~>", "v~>", "87czR~>"}) {
        std::string decoded;
        EXPECT_FALSE(Ascii85Decode(bad, decoded)) << bad;
    }
}

}  // namespace
}  // namespace tamsel
