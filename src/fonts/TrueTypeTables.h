// A TrueType font program without the tables that no PDF reader uses (names, kerning, layout
// and Graphite tables, device metrics, signatures): the table directory written anew with
// correct checksums, every other table byte for byte but for head's checkSumAdjustment.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The tables that no PDF reader uses, which the program loses.
inline constexpr std::array<std::string_view, 24> kUnusedTrueTypeTables = {
    "hdmx", "name", "DSIG", "LTSH", "VDMX", "kern", "GPOS", "GSUB", "GDEF", "JSTF", "BASE", "Silf",
    "Glat", "Gloc", "Feat", "Sill", "FFTM", "PCLT", "gasp", "meta", "STAT", "MATH", "morx", "mort"};

// Nothing when the program is not a plain TrueType font (a collection, a damaged directory:
// tables out of the font or overlapping one another) or holds none of those tables.
std::optional<std::string> DropUnusedTrueTypeTables(std::string_view font);

}  // namespace tamsel
