// A Type 1 font program rewritten as a bare CFF font: the same glyphs, widths and hints, flat
// charstrings (no subroutines: they deflate smaller), the name, matrix, box and encoding as
// they were and the Private dictionary's values as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fonts/FontBudget.h"

namespace tamsel {

// Throws EFontNotConverted when the program is not one it understands or does not fit a CFF
// font, EFontBudgetExhausted when its charstrings ask for more work than a font may do or than
// `fileBudget` (may be null) has left.
std::string ConvertType1ToCff(std::string_view program, TFontFileBudget* fileBudget = nullptr);

}  // namespace tamsel
