// The parts of a file name, as the window's commands take them apart.
#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// The extension from the last "." of the name part, dot included; empty when there is none.
std::string ExtractFileExt(std::string_view fileName);

// The name part: everything after the last "/".
std::string ExtractFileName(std::string_view fileName);

// The name that the save dialog proposes for the optimised copy of `input`: beside it, the
// name part followed by "-optimised" and the input's extension ("a/report.pdf" gives
// "a/report-optimised.pdf"), so that it never names the input itself.
std::string ProposedOutputName(std::string_view input);

// Equal when the texts differ only in the letter case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);

}  // namespace tamsel
