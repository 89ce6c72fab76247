// String objects as bytes: what a literal "(...)" or hexadecimal "<...>" string holds, and the
// hexadecimal form that writes any bytes back.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// The bytes of a string written with its delimiters, escapes and line ends resolved.
std::string StringBytes(std::string_view written);
// `bytes` as a hexadecimal string with its delimiters.
std::string HexString(std::string_view bytes);

}  // namespace tamsel
