// The strongest run's font lever on one font program stream as the copier wrote it: a Type 1
// program (FontFile) rewritten as CFF (/Subtype /Type1C, the data of a FontFile3), kept only
// when it deflates smaller than the program it replaces.
#pragma once

#include <optional>
#include <string>

#include "optimiser/RunPlan.h"

namespace tamsel {

std::optional<TConvertedFont> ConvertType1FontStream(const std::string& object, int64_t dataLength);

}  // namespace tamsel
