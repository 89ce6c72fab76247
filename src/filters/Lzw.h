// LZW data as PDF's /LZWDecode writes it: codes of 9 to 12 bits, most significant bit first,
// 256 clears the table, 257 ends the data.
#pragma once

#include <string>
#include <string_view>

#include "filters/DecodeBudget.h"

namespace tamsel {

// Decodes `encoded` into `decoded`. `earlyChange` is the filter's /EarlyChange (1, the default,
// widens the codes one code early; 0 does not). Data that stops without the end code is taken
// as far as it goes, as readers do. False for a code that the table does not hold yet, or when
// the result would pass kMaxDecodedSize (a code stands for at most 4096 bytes, so a few bytes
// never become much more), or than `limits` allow (which are then marked exceeded).
bool LzwDecode(std::string_view encoded, std::string& decoded, bool earlyChange = true);
bool LzwDecode(std::string_view encoded, std::string& decoded, bool earlyChange,
               TDecodeLimits& limits);

}  // namespace tamsel
