// PDFDocEncoding, the one-byte encoding of text strings and of the passwords of the standard
// security handler's revisions 2 to 4.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// `utf8` in PDFDocEncoding; nothing when it is not valid UTF-8 or holds a character that the
// encoding lacks.
std::optional<std::string> Utf8ToPdfDocEncoding(std::string_view utf8);

}  // namespace tamsel
