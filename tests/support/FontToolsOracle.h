// TrueType programs as fontTools (Debian's python3-fonttools) reads them: the judge of what a
// font program holds, never the core's own table reader.
#pragma once

#include <string>

#include "support/PdfBuilder.h"

namespace tamsel::test {

// One line per table of `font`, in tag order: the tag and a digest of its bytes (head's without
// its checkSumAdjustment, which changes with any other table). fontTools checks every table's
// checksum on the way: when it fails, the text says so instead. The font is written into `dir`.
std::string TrueTypeTablesByFontTools(const TempDir& dir, const std::string& font);

}  // namespace tamsel::test
