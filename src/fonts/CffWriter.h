// A CFF font read by ReadCffFont written again around new subroutines and charstrings: the
// header, names, strings, charset, Encoding, FDSelect and every DICT entry stay as written;
// the offsets and sizes that point between the parts are laid out anew.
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

std::string WriteCffFont(const TCffFont& font, const TCffParts& parts);

}  // namespace tamsel
