// The two text encodings of binary data: /ASCIIHexDecode and /ASCII85Decode.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// Each returns false for a byte the encoding does not allow or a group it cannot end.
bool AsciiHexDecode(std::string_view encoded, std::string& decoded);
bool Ascii85Decode(std::string_view encoded, std::string& decoded);

}  // namespace tamsel
