// Runs a Type 1 charstring (with the font's subroutines and the standard OtherSubrs 0 to 3:
// flex and hint replacement) and records what it draws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/FontBudget.h"
#include "fonts/GlyphOutline.h"

namespace tamsel {

// What the charstrings of one font may cost together.
struct TType1Work {
    TFontBudget& Interpreted;   // bytes run, a unit more per subroutine call
    uint64_t OutlineItemsLeft;  // path operators and stems held for the font's glyphs
};

// Throws EFontNotConverted for what it does not understand (other OtherSubrs, sbw with a
// vertical width, drawing after closepath without a moveto, a stack out of bounds, a
// coordinate beyond 2^31 units) and EFontBudgetExhausted when the glyph or `work` runs out.
TGlyphOutline RunType1Charstring(std::string_view charstring,
                                 const std::vector<std::optional<std::string>>& subrs,
                                 TType1Work& work);

}  // namespace tamsel
