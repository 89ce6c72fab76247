// Type 1 font programs written in a few lines for tests: charstrings from text ("0 500 hsbw
// endchar"), encrypted by the format's published algorithm, with the subroutines, glyphs and
// dictionary entries a test asks for; and a one-page document that shows text in such a font.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tamsel::test {

// The Type 1 encryption; `prefix` random bytes (none when negative) go first.
std::string Type1Encrypt(const std::string& plain, uint16_t key, int prefix);

// A charstring from numbers and operator names.
std::string Type1Charstring(const std::string& text);

struct TType1Font {
    int lenIV = 4;  // -1: charstrings not encrypted
    // /lenIV as the Private dictionary writes it; empty: lenIV's digits, unless it is 4.
    std::string lenIVWritten;
    std::vector<std::pair<std::string, std::string>> glyphs;  // name, charstring text
    std::vector<std::string> subrs;                           // charstring texts
    std::string clearExtra;    // definitions after /FontBBox (a later one wins)
    std::string privateExtra;  // definitions after the Private dictionary's usual values
};

// The whole program: clear text with an encoding of A-D, a, 194 and 200, then the eexec part.
std::string Type1Program(const TType1Font& font);

// A one-page PDF file that shows "ABCD" in `program` (FontFile with /Length1-3), under
// "Handmade"; the program as its only stream, unfiltered.
std::string Type1FontDocument(const std::string& program);

}  // namespace tamsel::test
