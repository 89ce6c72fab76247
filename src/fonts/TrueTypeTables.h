// A TrueType font program without the tables that no PDF reader uses (names, kerning, layout
// and Graphite tables, device metrics, signatures): the table directory written anew with
// correct checksums, every other table byte for byte but for head's checkSumAdjustment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// Nothing when the program is not a plain TrueType font (a collection, a damaged directory:
// tables out of the font or overlapping one another) or holds none of those tables.
std::optional<std::string> DropUnusedTrueTypeTables(std::string_view font);

}  // namespace tamsel
