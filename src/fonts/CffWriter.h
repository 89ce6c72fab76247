// The one CFF writer: a font in the CFF reader's model (read by ReadCffFont, or built by the
// Type 1 converter) written around new subroutines and charstrings. The header, names,
// strings, charset, Encoding, FDSelect and every DICT entry stay as given; the offsets and
// sizes that point between the parts are laid out anew.
#pragma once

#include <string>
#include <vector>

#include "fonts/CffReader.h"

namespace tamsel {

struct TCffParts {
    std::vector<std::string> GlobalSubrs;
    // By TCffFont::Privates; an empty list drops the Private DICT's Subrs entry.
    std::vector<std::vector<std::string>> LocalSubrs;
    std::vector<std::string> CharStrings;
};

// Throws EFontNotConverted when an INDEX or an offset passes the format's limits.
std::string WriteCffFont(const TCffFont& font, const TCffParts& parts);

}  // namespace tamsel
