// A Type 1 font program as a PDF embeds it (clear text, then the eexec-encrypted part in binary
// or hexadecimal), read into what a CFF font needs: its name, matrix, box and encoding, the
// Private dictionary's values as written, and the decrypted subroutines and charstrings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel {

struct TType1Program {
    std::string FontName;
    std::vector<std::string> FontMatrix;  // the six numbers as written; empty when absent
    std::vector<std::string> FontBBox;    // the four numbers as written
    bool StandardEncoding = false;
    std::vector<std::pair<int, std::string>> Encoding;  // code -> glyph name, in code order
    std::optional<std::string> Notice;
    std::optional<std::string> Copyright;
    // Private dictionary values by key (without the slash): the numbers of an array, or the
    // one number or boolean, as written.
    std::map<std::string, std::vector<std::string>, std::less<>> Private;
    std::vector<std::optional<std::string>> Subrs;                 // decrypted, lenIV bytes gone
    std::vector<std::pair<std::string, std::string>> CharStrings;  // name -> decrypted, in order
};

// Reads the program; throws EFontNotConverted when it is not a plain Type 1 font (multiple
// master, no eexec part, no charstrings, a painting type other than filled).
TType1Program ReadType1Program(std::string_view program);

// The eexec and charstring decryption of the Type 1 format: `key` 55665 or 4330; the first
// `skip` plain bytes are dropped.
std::string Type1Decrypt(std::string_view data, uint16_t key, size_t skip);

}  // namespace tamsel
