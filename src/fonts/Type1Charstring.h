// Runs a Type 1 charstring (with the font's subroutines and the standard OtherSubrs 0 to 3:
// flex and hint replacement) and records what it draws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/GlyphOutline.h"

namespace tamsel {

// Throws EFontNotConverted for what it does not understand (other OtherSubrs, sbw with a
// vertical width, drawing after closepath without a moveto, a stack out of bounds).
TGlyphOutline RunType1Charstring(std::string_view charstring,
                                 const std::vector<std::optional<std::string>>& subrs);

}  // namespace tamsel
