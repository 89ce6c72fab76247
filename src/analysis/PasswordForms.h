// The byte strings that a password typed by the user may stand for in a file's standard
// security handler, most likely first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamsel {

// `typed` is the password as the user gave it, in UTF-8. Revisions 5 and 6 take it processed
// by SASLprep (RFC 4013) and cut to 127 bytes; revisions 2 to 4 take it in PDFDocEncoding (cut
// to 32 bytes when padded). Writers that skipped the conversion, and passwords that it
// rejects, are met by the bytes as given, which follow. No form appears twice.
std::vector<std::string> PasswordForms(std::string_view typed, int64_t revision);

}  // namespace tamsel
