// A Type 1 font program rewritten as a bare CFF font: the same glyphs, widths and hints, flat
// charstrings (no subroutines: they deflate smaller), the name, matrix, box and encoding as
// they were and the Private dictionary's values as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// Throws EFontNotConverted when the program is not one it understands.
std::string ConvertType1ToCff(std::string_view program);

}  // namespace tamsel
