#include "analysis/TokenReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "StreamFixture.h"
#include "platform/Exceptions.h"

namespace tamsel {
namespace {

using test::StreamOver;

std::vector<std::string> Tokens(const std::string& bytes, size_t count) {
    StreamOver stream(bytes);
    std::vector<std::string> tokens;
    for (size_t i = 0; i < count; ++i) tokens.push_back(ReadToken(*stream));
    return tokens;
}

using TokenList = std::vector<std::string>;

TEST(TokenReader, SplitsTokensAtDelimiters) {
    struct Case {
        std::string bytes;
        TokenList tokens;
    } cases[] = {
        {"\r\n\r\n/Pages ", {"/Pages"}},
        {"/Kids/Count ", {"/Kids", "/Count"}},
        {"<</Root 1 0 R>>", {"<", "<", "/Root", "1", "0", "R", ">", ">"}},
        {"[3 0 R]", {"[", "3", "0", "R", "]"}},
        {"<ab 12>", {"<", "ab", "12", ">"}},
        {"{a} ", {"{a}"}},
        {"-5.25 +7 ", {"-5.25", "+7"}},
        {"//a ", {"/", "/a"}},
        {"/ x ", {"/", "x"}},
        {"a(b)c%d\n", {"a", "(", "b", ")", "c", "%"}},
        {"\x80\xff ", {"\x80\xff"}},
        {"endobj%x\n", {"endobj", "%"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.bytes, c.tokens.size()), c.tokens) << c.bytes;
}

TEST(TokenReader, TreatsAllSixWhiteSpaceBytesAsWhiteSpace) {
    // A reference written after a tab must read as a reference, not as one odd token.
    EXPECT_EQ(Tokens("/Font\t5 0 R ", 4), (TokenList{"/Font", "5", "0", "R"}));
    EXPECT_EQ(Tokens("\t/Pages ", 1), (TokenList{"/Pages"}));
    EXPECT_EQ(Tokens(std::string("a\0b\fc\td\re\nf g ", 14), 7),
              (TokenList{"a", "b", "c", "d", "e", "f", "g"}));
    for (int byte = 0; byte < 256; ++byte) {
        const bool white =
            byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32;
        EXPECT_EQ(IsWhiteSpace(static_cast<uint8_t>(byte)), white) << byte;
    }
    for (char delimiter : std::string("%()/<>[]")) EXPECT_TRUE(IsDelimiter(delimiter));
    for (char regular : std::string("{}aZ09.#\\")) EXPECT_FALSE(IsDelimiter(regular));
    // Content streams take the braces as delimiters too; every other byte as in objects.
    for (int byte = 0; byte < 256; ++byte) {
        const bool brace = byte == '{' || byte == '}';
        EXPECT_EQ(IsContentRegular(static_cast<uint8_t>(byte)), IsRegular(byte) && !brace) << byte;
    }
}

TEST(TokenReader, LeavesTheStreamOnTheEndingDelimiterOrAfterAOneByteToken) {
    StreamOver stream("\r\n\r\n/Pages /x[");
    EXPECT_EQ(ReadToken(*stream), "/Pages");
    EXPECT_EQ(stream->Position(), 10);  // on the blank
    EXPECT_EQ(ReadToken(*stream), "/x");
    EXPECT_EQ(stream->Position(), 13);  // on the "["
    EXPECT_EQ(ReadToken(*stream), "[");
    EXPECT_EQ(stream->Position(), 14);
}

TEST(TokenReader, RaisesTheReadErrorAtTheEndOfTheFile) {
    for (const char* bytes : {"abc", "", " \r\n\t", "/Name"}) {
        StreamOver stream(bytes);
        EXPECT_THROW(ReadToken(*stream), EReadError) << bytes;
    }
    StreamOver blank(" \r\n");
    EXPECT_THROW(SkipWhiteSpace(*blank), EReadError);
    StreamOver unended("comment without a line end");
    EXPECT_THROW(SkipLine(*unended), EReadError);
}

TEST(TokenReader, ReadsTokensLongerThanTheStreamBuffer) {
    const std::string name = "/" + std::string(200000, 'x');
    StreamOver stream("  " + name + " 1 ");
    EXPECT_EQ(ReadToken(*stream), name);
    EXPECT_EQ(ReadToken(*stream), "1");
}

TEST(TokenReader, SkipLineConsumesOnlyTheFirstLineEndByte) {
    StreamOver stream("endobj%a comment\r\nnext ");
    EXPECT_EQ(ReadToken(*stream), "endobj");
    EXPECT_EQ(ReadToken(*stream), "%");
    SkipLine(*stream);
    EXPECT_EQ(stream->Position(), 17);  // after the CR, on the LF
    EXPECT_EQ(ReadToken(*stream), "next");
}

TEST(TokenReader, SkipStringPassesOverLiteralStrings) {
    // Bodies as they follow the opening "("; where the stream must stand afterwards.
    struct Case {
        std::string body;
        int64_t end;
    } cases[] = {
        {"a\\)b)rest", 5},  // an escaped ")" does not end the string
        {"a\\\\)x", 4},     // an escaped backslash does not escape the ")"
        {"a\\\r\nb)x", 6},  // backslash CR LF is one line continuation
        {"a\\\rb)x", 5},    // so is backslash CR alone
        {"a\\\nb)x", 5},    // and backslash LF
        {"a(b)c)rest", 6},  // balanced parentheses nest
        {"Sales (Q1) up 50% now)x", 22},
        {"a\\(b)x", 5},     // an escaped "(" does not open a level
        {"a(\\)b)c)x", 8},  // nor does an escaped ")" close one
        {"\\1)x", 3},       // a ")" right after a short numeric escape ends it
        {"\\12\\)x)", 7},   // a backslash after a numeric escape begins a new one
        {"\\1234)x", 6},    // three digits at most belong to the escape
        {"((x)", 4},        // unbalanced: stops quietly at the end of the file
        {"abc\\", 4},       // a backslash at the end of the file
        {"\\1", 2},         // the end of the file inside a numeric escape
        {"a\\\r", 3},       // the end of the file after backslash CR
        {"", 0},
    };
    for (const Case& c : cases) {
        StreamOver stream(c.body);
        SkipString(*stream);
        EXPECT_EQ(stream->Position(), c.end) << c.body;
    }
}

TEST(TokenReader, SkipStringHandlesStringsLongerThanTheStreamBuffer) {
    const std::string body = std::string(100000, 'a') + "(" + std::string(100000, 'b') + ")" + ")";
    StreamOver stream(body + "tail ");
    SkipString(*stream);
    EXPECT_EQ(stream->Position(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(ReadToken(*stream), "tail");
}

TEST(TokenReader, SkipObjectHeaderStopsWhereTheBodyBegins) {
    struct Case {
        std::string bytes;
        int64_t body;
    } cases[] = {
        {"1 0 obj\n<< /A 1 >>", 8},
        {"1 0 obj % a comment\n<< /A 1 >>", 20},
        {"1 0 obj\n% a comment on its own line\r\n42", 36},  // just after the CR
        {"1 0 obj\n42\nendobj", 8},
        {"12 0 obj\t[1]", 9},
        {"  7 0 obj /Name ", 10},
    };
    for (const Case& c : cases) {
        StreamOver stream(c.bytes);
        SkipObjectHeader(*stream);
        EXPECT_EQ(stream->Position(), c.body) << c.bytes;
    }
}

}  // namespace
}  // namespace tamsel
