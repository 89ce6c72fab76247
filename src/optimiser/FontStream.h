// The strongest run's font levers on one font program stream as the copier wrote it: a Type 1
// program (FontFile) rewritten as CFF (/Subtype /Type1C, the data of a FontFile3), kept only
// when it deflates smaller than the program it replaces; a TrueType program less its unused
// tables.
#pragma once

#include <optional>
#include <string>

#include "fonts/FontBudget.h"
#include "optimiser/RunPlan.h"

namespace tamsel {

//
// Nothing when the program stays as it is. Each conversion pays its work from `fileBudget`
// (may be null: then only the font's own budget counts), which the run's threads share; when
// a budget runs out it throws EFontBudgetExhausted, and the caller keeps the object as it was.
std::optional<TConvertedFont> ConvertType1FontStream(const std::string& object, int64_t dataLength,
                                                     TFontFileBudget* fileBudget = nullptr);
// A TrueType program (FontFile2) without the tables that no reader uses; /Length1 follows.
std::optional<TConvertedFont> ConvertTrueTypeFontStream(const std::string& object,
                                                        int64_t dataLength,
                                                        TFontFileBudget* fileBudget = nullptr);
// A CFF program (FontFile3 /Type1C or /CIDFontType0C) without the subroutines its glyphs do
// not use, or with none (flat charstrings), whichever deflates smallest.
std::optional<TConvertedFont> ConvertCffFontStream(const std::string& object, int64_t dataLength,
                                                   TFontFileBudget* fileBudget = nullptr);

}  // namespace tamsel
