// RunLength data as PDF defines it: a length byte 0-127 copies the next 1-128 bytes, 129-255
// repeats the next byte 257-length times, 128 ends the data.
#include "filters/RunLength.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamsel {
namespace {

using namespace std::string_literals;

TEST(RunLengthDecode, ReadsRunsLiteralsAndTheEndMarker) {
    struct Case {
        const char* what;
        std::string encoded;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"a literal",
         "\x02"
         "abc\x80"s,
         "abc"},
        {"a run",
         "\xfe"
         "x\x80"s,
         "xxx"},
        {"literals and runs in turn",
         "\x01"
         "ab\xfd"
         "z\x00"
         "c\x80"s,
         "abzzzzc"},
        {"the longest run",
         "\x81"
         "q\x80"s,
         std::string(128, 'q')},
        {"the longest literal", "\x7f"s + std::string(128, 'L') + "\x80"s, std::string(128, 'L')},
        {"a zero byte as data", "\xff\x00\x00\x00\x80"s, "\0\0\0"s},
        {"bytes after the end marker are not data",
         "\x00"
         "a\x80\x00"
         "b"s,
         "a"},
        {"no end marker, as many writers leave it",
         "\x00"
         "a\xff"
         "b"s,
         "abb"},
        {"only the end marker", "\x80"s, ""},
        {"nothing", ""s, ""},
    };
    for (const Case& c : cases) {
        std::string decoded = "left over from before";
        EXPECT_TRUE(RunLengthDecode(c.encoded, decoded)) << c.what;
        EXPECT_EQ(decoded, c.decoded) << c.what;
    }
}

TEST(RunLengthDecode, RefusesDataThatEndsInsideARun) {
    struct Case {
        const char* what;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"a literal cut short",
         "\x03"
         "ab"s},
        {"a literal's length byte alone",
         "\x00"
         "a\x05"s},
        {"a run without its byte",
         "\x00"
         "a\xfe"s},
    };
    for (const Case& c : cases) {
        std::string decoded;
        EXPECT_FALSE(RunLengthDecode(c.encoded, decoded)) << c.what;
    }
}

}  // namespace
}  // namespace tamsel
