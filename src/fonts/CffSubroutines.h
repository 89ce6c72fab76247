// A CFF font program (FontFile3 /Type1C or /CIDFontType0C) written again with fewer
// subroutine bytes, in two forms: every subroutine that no glyph reaches emptied (the INDEXes
// keep their numbering, so no call changes), and flat, with every call replaced by the body it
// calls and no subroutines left. Subsetters keep the whole font's subroutines; the caller keeps
// whichever form compresses smallest.
#pragma once

#include <string>
#include <string_view>

#include "fonts/FontBudget.h"

namespace tamsel {

struct TCffRewrites {
    std::string Pruned;  // unused subroutines emptied
    std::string Flat;    // no subroutines
};

// Throws EFontNotConverted when the program has no subroutines, or is not a CFF font whose
// charstrings can be followed through their calls; EFontBudgetExhausted when following them
// takes more work than a font may do or than `fileBudget` (may be null) has left.
TCffRewrites RewriteCffSubroutines(std::string_view program, TFontFileBudget* fileBudget = nullptr);

}  // namespace tamsel
