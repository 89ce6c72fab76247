// The content minifier: what it may take out (comments, white space between tokens that stay
// apart without it) and what it must leave exactly as written (every operator and operand,
// strings, hex strings, dictionaries, and everything from an inline image on).
#include "optimiser/ContentMinifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamsel {
namespace {

using namespace std::string_literals;

struct Case {
    const char* what;
    std::string content;
    std::string minified;
};

TEST(ContentMinifier, DropsOnlyWhatSeparatesNothing) {
    const std::vector<Case> cases = {
        {"operators and operands", "q\n1 0 0 1 72 720 cm\n/F1 12 Tf\nQ\n",
         "q 1 0 0 1 72 720 cm/F1 12 Tf Q"},
        {"every kind of white space", "0\t0\r\nm\f10\x00 10 l \r S"s, "0 0 m 10 10 l S"},
        {"comments, one between two numbers", "% page 1\n0 0 m %first\r10 10 l 1%c\n0 d S",
         "0 0 m 10 10 l 1 0 d S"},
        {"numbers as written", "0.50 -.25 +3 1. 4.0 w", "0.50 -.25 +3 1. 4.0 w"},
        {"names next to names and numbers", "/GS1 gs /Im1 Do /a#20b /F2 9 Tf",
         "/GS1 gs/Im1 Do/a#20b/F2 9 Tf"},
        {"arrays", "[ (a) -120 (b) 3 ] TJ", "[(a)-120(b)3]TJ"},
        {"a marked-content dictionary", "/Span << /MCID 0 /Alt (x y) >> BDC EMC",
         "/Span<</MCID 0/Alt(x y)>>BDC EMC"},
        {"nested dictionaries", "/P << /A << /B 1 >> >> BDC", "/P<</A<</B 1>>>>BDC"},
        {"nothing but comments", "% one\n  % two\n", ""},
        // Braces end a token in content as in PostScript, though the object reader keeps them.
        {"braces", "1 { 2 } 3 {x} {y}", "1{2}3{x}{y}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinifyContent(c.content), c.minified) << c.what;
    }
}

TEST(ContentMinifier, StringsAndHexStringsStayAsWritten) {
    const std::vector<Case> cases = {
        {"escaped and balanced parentheses, a backslash", R"(BT (a\)b (c) \\) Tj ET)",
         R"(BT(a\)b (c) \\)Tj ET)"},
        {"white space and a percent sign inside", "(  two  spaces,\n100% ) Tj",
         "(  two  spaces,\n100% )Tj"},
        {"an escaped line end", "(one \\\n line) Tj", "(one \\\n line)Tj"},
        {"hex strings with blanks", "<48 65 6C> Tj [ <6C 6F> 10 <> ] TJ",
         "<48 65 6C>Tj[<6C 6F>10<>]TJ"},
        {"binary bytes in a string", "(\x00\xff\x80 ) Tj"s, "(\x00\xff\x80 )Tj"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinifyContent(c.content), c.minified) << c.what;
    }
}

TEST(ContentMinifier, EverythingFromAnInlineImageOnStaysByteForByte) {
    // The data holds "EI", white space and a percent sign: none of it may be read as tokens.
    const std::string image =
        "BI /W 4 /H 1 /CS /G /BPC 8 /F /AHx ID\n\x00"
        "EI %\xff\n EI\nQ  % after\n0 0 m S\n"s;
    const std::vector<Case> cases = {
        {"after other operators", "q  % save\n 1 0 0 1 0 0 cm\n" + image,
         "q 1 0 0 1 0 0 cm " + image},
        {"at the start", image, image},
        {"after a string", "(x) Tj " + image, "(x)Tj " + image},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinifyContent(c.content), c.minified) << c.what;
    }
}

TEST(ContentMinifier, ContentThatCannotBeTakenApartGivesNothing) {
    const std::vector<Case> cases = {
        {"an unclosed string", "BT (never closed Tj ET", ""},
        {"a string whose last parenthesis is escaped", "(a\\) Tj", ""},
        {"a string ending in a backslash", "(a\\", ""},
        {"an unclosed hex string", "<48 65 Tj", ""},
        {"a closing parenthesis alone", "0 0 m ) S", ""},
        {"a closing angle bracket alone", "/P > BDC", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinifyContent(c.content), std::nullopt) << c.what;
    }
}

}  // namespace
}  // namespace tamsel
