// A bare CFF font program (a PDF's FontFile3 /Type1C or /CIDFontType0C) taken apart into the
// pieces a rewrite needs: the INDEXes, the DICTs as entries whose operands stay as written,
// the byte runs of charset, Encoding and FDSelect, and each font dictionary's Private DICT
// with its local subroutines. Every view points into the program read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "fonts/CffData.h"

namespace tamsel {

// Escaped DICT operators count as 1200 + their second byte (as TCffDict writes them).
struct TCffDictEntry {
    std::string_view Operands;     // as written, the operator excluded
    std::vector<int64_t> Numbers;  // the integer operands (a real makes the entry unreadable)
    bool Integers = true;          // every operand is an integer
    int Operator = 0;
};

struct TCffPrivate {
    std::vector<TCffDictEntry> Entries;
    std::vector<std::string_view> Subrs;  // the local subroutines
    uint32_t Offset = 0;                  // where it stood: font dictionaries may share one
};

struct TCffFont {
    std::string_view Header;  // hdrSize bytes
    std::string_view NameIndex;
    std::string_view StringIndex;
    std::vector<TCffDictEntry> Top;
    std::vector<std::string_view> GlobalSubrs;
    std::vector<std::string_view> CharStrings;
    std::string_view Charset;   // empty when the Top DICT names a predefined one
    std::string_view Encoding;  // likewise
    std::string_view FdSelect;  // CID-keyed fonts only
    // Name-keyed: the one Top DICT's Private. CID-keyed: the FDArray's font dictionaries
    // (their entries; PrivateOf gives each one's Private).
    std::vector<std::vector<TCffDictEntry>> FontDicts;
    std::vector<size_t> PrivateOf;  // by font dictionary, into Privates
    std::vector<TCffPrivate> Privates;
    std::vector<uint16_t> FdOfGlyph;  // CID-keyed fonts; empty for name-keyed ones
    bool CidKeyed = false;
};

// Throws EFontNotConverted when the program is not one Type 2 font that reads cleanly.
TCffFont ReadCffFont(std::string_view program);

// The Type 2 number added to a subroutine operand for an INDEX of `count` subroutines.
int32_t CffSubrBias(size_t count);

}  // namespace tamsel
