// The parts of a file name, as the window's commands take them apart.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// The extension from the last "." of the name part, dot included; empty when there is none.
std::string ExtractFileExt(std::string_view fileName);

// The name part: everything after the last "/".
std::string ExtractFileName(std::string_view fileName);

// Equal when the texts differ only in the letter case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);

}  // namespace tamsel
