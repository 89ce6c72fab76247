// Writes a glyph as a Type 2 charstring without subroutines: the width (when it is not the
// default), every stem first, hintmask where the glyph replaces its hints, the path, and
// endchar (with the accent's arguments for a seac glyph).
#pragma once

#include <string>

#include "fonts/GlyphOutline.h"

namespace tamsel {

struct TWidths {
    TFixed Default = 0;  // the Private dictionary's defaultWidthX
    TFixed Nominal = 0;  // and nominalWidthX
};

// Throws EFontNotConverted when a number does not fit the format or there are too many stems.
std::string WriteType2Charstring(const TGlyphOutline& glyph, const TWidths& widths);

// Appends a charstring operand.
void AppendType2Number(std::string& out, TFixed value);

}  // namespace tamsel
