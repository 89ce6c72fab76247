// Content streams without the white space that separates nothing and without comments. Every
// operator and operand stays as written; strings, hex strings and inline images are copied as
// they stand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The minified stream, or nothing when the content cannot be taken apart safely (an unclosed
// string, or a token sequence that the check after minifying does not find unchanged).
std::optional<std::string> MinifyContent(std::string_view content);

}  // namespace tamsel
